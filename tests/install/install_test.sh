#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the programs, help pages, desktop entry, metainfo, icons and man pages are in
# place, the desktop entry and the metainfo pass their validators, and the
# installed command-line tool compresses the sample picture.
#   install_test.sh BUILD_DIR SOURCE_DIR
# A validator that is not installed is skipped with a message; every other
# check must pass.
set -euo pipefail

build=$1
source=$(cd "$2" && pwd)
app_id=org.telvane.Zentrik

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

expected=(
  bin/zentrik-cli
  share/man/man1/zentrik-cli.1
  share/doc/zentrik-cli/copyright
  share/doc/zentrik-cli/changelog.Debian
  share/doc/zentrik-cli/changelog
  share/bash-completion/completions/zentrik-cli
  share/zsh/vendor-completions/_zentrik-cli
  share/fish/vendor_completions.d/zentrik-cli.fish
)
if grep -q "/bin/zentrik\$" "$work/install.log"; then
  expected+=(
    bin/zentrik
    share/zentrik/help/index.html
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/zentrik.svg
    share/man/man1/zentrik.1
    share/doc/zentrik/copyright
  )
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/zentrik.png")
  done
fi
for file in "${expected[@]}"; do
  # Man pages and changelogs may be installed compressed.
  [ -e "$prefix/$file" ] || [ -e "$prefix/$file.gz" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/zentrik-cli" ] || fail "bin/zentrik-cli is not executable"

desktop=$prefix/share/applications/$app_id.desktop
if [ -e "$desktop" ]; then
  grep -qx "Exec=zentrik %F" "$desktop" || fail "the desktop entry does not start zentrik %F"
  for type in image/bmp image/jpeg image/tiff image/x-tga image/png image/webp image/heic \
              image/avif image/x-portable-pixmap image/x-portable-graymap; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry lacks $type"
  done
  # The type the desktop gives each file name the program reads (those zentrik-cli
  # -r takes), as shared-mime-info knows them.
  globs=/usr/share/mime/globs2
  if [ -r "$globs" ]; then
    for extension in bmp jpg jpeg jpe tif tiff tga png webp heic heif avif ppm pgm pbm pnm; do
      type=$(sed -n "s/^[0-9]*:\([^:]*\):\*\.$extension\$/\1/p" "$globs" | head -n 1)
      [ -n "$type" ] || continue
      grep -q "^MimeType=\(.*;\)\?$type;" "$desktop" ||
        fail "the desktop entry lacks $type, the type of *.$extension"
    done
    echo "the desktop entry lists the type of every picture file name read"
  else
    echo "SKIPPED: $globs is not there (package shared-mime-info)"
  fi
  grep -qx "StartupWMClass=Zentrik" "$desktop" || fail "the desktop entry lacks StartupWMClass"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    echo "desktop-file-validate: passed"
  else
    echo "SKIPPED: desktop-file-validate is not installed (package desktop-file-utils)"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
      fail "appstreamcli rejects the metainfo file"
    echo "appstreamcli validate: passed"
  else
    echo "SKIPPED: appstreamcli is not installed (package appstream)"
  fi
fi

cli=$prefix/bin/zentrik-cli
if "$cli" --version >"$work/version.txt" 2>&1; then
  [ -s "$work/version.txt" ] || fail "zentrik-cli --version printed nothing"
  echo "zentrik-cli --version: $(head -n 1 "$work/version.txt")"
else
  echo "SKIPPED: this zentrik-cli does not take --version"
fi

cd "$work"
"$cli" -q 50 -o x.jpg "$source/samples/sample.bmp" || fail "the installed zentrik-cli failed"
[ "$(head -c 2 x.jpg | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "x.jpg is not a JPEG file"
echo "installed zentrik-cli compressed the sample: $(wc -c <x.jpg) bytes"
