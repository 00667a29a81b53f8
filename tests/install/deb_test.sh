#!/usr/bin/env bash
# Builds the Debian packages from a build folder (zentrik-cli, and zentrik when the
# window program is built), checks their fields and contents, runs lintian on them
# when it is installed (no error or warning may remain), installs them with dpkg,
# runs the installed tool, purges them again and checks that none of their files
# is left behind.
#   deb_test.sh BUILD_DIR SOURCE_DIR
# Needs root and dpkg: exits 77 (skipped) without them, and also when a package of
# either name is installed already, which this test leaves alone. The packages it
# installs are purged however the test ends.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
cli_package=zentrik-cli
window_package=zentrik

for tool in dpkg dpkg-deb dpkg-shlibdeps file cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing a package needs root"
  exit 77
fi
for package in $cli_package $window_package; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
    echo "SKIPPED: a $package package is installed already; remove it to run this test"
    exit 77
  fi
done

work=$(mktemp -d)
installed_by_us=()
cleanup() {
  local package
  for package in "${installed_by_us[@]}"; do
    dpkg --purge "$package" >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }

packages=($cli_package)
[ -x "$build/zentrik" ] && packages+=($window_package)
declare -A deb_of=()
for package in "${packages[@]}"; do
  deb=$(find "$work/out" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
  [ -n "$deb" ] || fail "cpack made no ${package}_*.deb"
  deb_of[$package]=$deb
  echo "built $(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/$package.contents"
  grep -v '^\./usr/' "$work/$package.contents" | grep -v '^\./$' &&
    fail "$package installs outside /usr"
  for doc in copyright changelog.Debian.gz; do
    grep -qx "\./usr/share/doc/$package/$doc" "$work/$package.contents" ||
      fail "$package lacks /usr/share/doc/$package/$doc"
  done
done

# The command-line tool's package holds it alone and needs no Qt.
cli_deb=${deb_of[$cli_package]}
version=$(dpkg-deb -f "$cli_deb" Version)
depends=$(dpkg-deb -f "$cli_deb" Depends)
echo "$cli_package Depends: $depends"
for library in libc6 libstdc++6 libjpeg62-turbo libtiff6 libpng16-16 libwebp7 libheif1; do
  grep -q "\b$library\b" <<<"$depends" || fail "$cli_package's Depends lacks $library"
done
grep -q "libqt" <<<"$depends" && fail "$cli_package depends on Qt: $depends"
grep -qx '\./usr/bin/zentrik-cli' "$work/$cli_package.contents" || fail "$cli_package lacks zentrik-cli"
grep -qx '\./usr/bin/zentrik' "$work/$cli_package.contents" &&
  fail "$cli_package holds the window program"

if [ -n "${deb_of[$window_package]:-}" ]; then
  window_deb=${deb_of[$window_package]}
  depends=$(dpkg-deb -f "$window_deb" Depends)
  echo "$window_package Depends: $depends"
  grep -q "\b$cli_package (= $version)" <<<"$depends" ||
    fail "$window_package does not depend on $cli_package (= $version)"
  for library in libqt6widgets6 libqt6svg6; do
    grep -q "\b$library\b" <<<"$depends" || fail "$window_package's Depends lacks $library"
  done
  grep -qx '\./usr/bin/zentrik' "$work/$window_package.contents" ||
    fail "$window_package lacks the window program"
  grep -qx '\./usr/bin/zentrik-cli' "$work/$window_package.contents" &&
    fail "$window_package holds zentrik-cli, which $cli_package holds"
fi

if command -v lintian >/dev/null; then
  lintian --info "${deb_of[@]}" >"$work/lintian.log" 2>&1 || true
  if grep -q '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log" >&2
    fail "lintian reports errors or warnings"
  fi
  echo "lintian: no error, no warning"
else
  echo "SKIPPED: lintian is not installed (scripts/install-deps.sh lintian installs it)"
fi

for package in "${packages[@]}"; do
  installed_by_us+=("$package")
  dpkg -i "${deb_of[$package]}" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -i $package failed"; }
  dpkg-query -L "$package" >>"$work/files"
  if [ "$package" = "$cli_package" ]; then
    # Only the command-line tool is installed here: it runs without the window's.
    /usr/bin/zentrik-cli --version >"$work/version.txt" || fail "zentrik-cli --version failed"
    echo "/usr/bin/zentrik-cli --version: $(cat "$work/version.txt")"
    (cd "$work" && /usr/bin/zentrik-cli -q 50 -o x.jpg "$source/samples/sample.bmp") ||
      fail "the installed zentrik-cli failed"
    ldd /usr/bin/zentrik-cli | grep -i "libqt" && fail "zentrik-cli loads Qt"
  else
    if ldd /usr/bin/zentrik | grep "not found"; then fail "/usr/bin/zentrik misses libraries"; fi
    [ -e /usr/share/zentrik/help/index.html ] || fail "the help pages are not installed"
  fi
done

for ((i = ${#packages[@]} - 1; i >= 0; i--)); do
  package=${packages[$i]}
  dpkg --purge "$package" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --purge $package failed"; }
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
    fail "$package is still installed after dpkg --purge"
  fi
done
installed_by_us=()
left=()
while IFS= read -r path; do
  # Folders the system shares with other packages stay; files must not.
  [ -d "$path" ] && [ ! -L "$path" ] && continue
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after dpkg --purge: ${left[*]}"
for folder in /usr/share/zentrik /usr/share/doc/$cli_package /usr/share/doc/$window_package; do
  [ -e "$folder" ] && fail "left behind after dpkg --purge: $folder"
done
echo "installed, ran and purged ${packages[*]}: nothing left behind"
