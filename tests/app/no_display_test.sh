#!/usr/bin/env bash
# The window program where no display is: --help and --version print and exit 0,
# and asking for the window says plainly that a display is missing (exit 1)
# instead of the toolkit's abort.
#   no_display_test.sh PROGRAM
set -uo pipefail

program=$1
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for option in --help -h; do
  "$program" "$option" >"$work/out" 2>"$work/err" || fail "$option exited $?: $(cat "$work/err")"
  head -n1 "$work/out" | grep -qx 'Usage: zentrik \[OPTION\] \[FILE...\]' ||
    fail "$option printed: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$option wrote to stderr: $(cat "$work/err")"
done

"$program" --version >"$work/out" 2>"$work/err" || fail "--version exited $?"
grep -qx 'zentrik [0-9][0-9.]*' "$work/out" || fail "--version printed: $(cat "$work/out")"

"$program" picture.jpg >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "the window without a display exited $status: $(cat "$work/err")"
grep -q '^zentrik: no display: set DISPLAY or run under xvfb-run' "$work/err" ||
  fail "the window without a display said: $(cat "$work/err")"
echo "PASS"
