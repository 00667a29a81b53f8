#!/usr/bin/env bash
# scripts/install-deps.sh for a user who is not root and has no sudo: it names the
# packages to install and stops, instead of failing on a missing sudo.
#   install_deps_test.sh SOURCE_DIR
# Run as root, it drops to the user nobody (needs setpriv); exits 77 (skipped) when
# it cannot.
set -euo pipefail

source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A PATH with only what the script needs to find the missing packages: no sudo.
mkdir "$work/bin"
for tool in bash env id dpkg-query grep; do
  path=$(command -v "$tool") || { echo "SKIPPED: $tool is not installed"; exit 77; }
  ln -s "$path" "$work/bin/$tool"
done

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIPPED: setpriv is not installed"; exit 77; }
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

missing=zentrik-test-no-such-package
status=0
"${as_user[@]}" env -i PATH="$work/bin" HOME="$work" \
  "$work/bin/bash" "$source/scripts/install-deps.sh" "$missing" >"$work/out" 2>&1 || status=$?
cat "$work/out"
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit status $status, expected 1" >&2
  exit 1
fi
if ! grep -q "^install-deps.sh: run as root or install: .*\b$missing\$" "$work/out"; then
  echo "FAIL: the message does not name the packages to install" >&2
  exit 1
fi
if grep -q "command not found" "$work/out"; then
  echo "FAIL: the script ran a command that is not there" >&2
  exit 1
fi
echo "without root or sudo the script names the packages and stops"
