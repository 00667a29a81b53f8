#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only those missing.
# Safe to run again; uses sudo when not run as root. Package names given as
# arguments are installed as well (scripts/fuzz.sh asks for clang and libFuzzer).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg62-turbo-dev libtiff-dev
          libpng-dev libwebp-dev libheif-dev libexif-dev liblcms2-dev libexpat1-dev
          libgtest-dev libqt6svg6 parallel rsync python3 python3-yaml openssh-server
          desktop-file-utils appstream dpkg-dev
          xvfb openbox xdotool wmctrl x11-utils)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
