#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those missing.
# Safe to run again; uses sudo when not run as root, and without root or sudo it
# names the packages to install and stops. Package names given as arguments are
# installed as well (scripts/fuzz.sh asks for clang and libFuzzer, .ci/run for lintian).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-tools-dev qt6-l10n-tools libjpeg62-turbo-dev libtiff-dev
          libpng-dev libwebp-dev libheif-dev libexif-dev liblcms2-dev libexpat1-dev libjxl-dev
          libgtest-dev libqt6svg6 parallel rsync python3 python3-numpy python3-yaml
          desktop-file-utils appstream shared-mime-info dpkg-dev file
          xvfb openbox xdotool wmctrl x11-utils)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "${0##*/}: run as root or install: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
