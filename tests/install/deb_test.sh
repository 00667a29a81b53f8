#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with dpkg, runs the
# installed tool, removes the package again and checks that none of its files is
# left behind.
#   deb_test.sh BUILD_DIR SOURCE_DIR
# Needs root and dpkg: exits 77 (skipped) without them, and also when a package
# named zentrik is installed already, which this test leaves alone. The package
# it installs is removed however the test ends.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
package=zentrik

for tool in dpkg dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing a package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
  echo "SKIPPED: a $package package is installed already; remove it to run this test"
  exit 77
fi

work=$(mktemp -d)
installed_by_us=""
cleanup() {
  if [ -n "$installed_by_us" ]; then
    dpkg --purge "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(find "$work/out" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
[ -n "$deb" ] || fail "cpack made no ${package}_*.deb"
echo "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libjpeg62-turbo libtiff6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library"
done
dpkg-deb -c "$deb" >"$work/contents"
if grep -q "\./usr/bin/zentrik$" "$work/contents"; then
  for library in libqt6widgets6 libqt6svg6; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library"
  done
fi
awk '{print $6}' "$work/contents" | grep -v '^\./usr/' | grep -v '^\./$' &&
  fail "the package installs outside /usr"

installed_by_us=yes
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg-query -L "$package" >"$work/files"

if /usr/bin/zentrik-cli --help >"$work/help.txt" 2>&1; then
  echo "/usr/bin/zentrik-cli --help: passed"
else
  echo "SKIPPED: this zentrik-cli does not take --help"
fi
(cd "$work" && /usr/bin/zentrik-cli -q 50 -o x.jpg "$source/samples/sample.bmp") ||
  fail "the installed zentrik-cli failed"
if [ -x /usr/bin/zentrik ]; then
  if ldd /usr/bin/zentrik | grep "not found"; then fail "/usr/bin/zentrik misses libraries"; fi
  [ -e /usr/share/zentrik/help/index.html ] || fail "the help pages are not installed"
fi

dpkg -r "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
installed_by_us=""
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
  fail "$package is still installed after dpkg -r"
fi
left=()
while IFS= read -r path; do
  # Folders the system shares with other packages stay; files must not.
  [ -d "$path" ] && [ ! -L "$path" ] && continue
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after dpkg -r: ${left[*]}"
for folder in /usr/share/zentrik /usr/share/doc/$package; do
  [ -e "$folder" ] && fail "left behind after dpkg -r: $folder"
done
echo "installed, ran and removed $package: nothing left behind"
