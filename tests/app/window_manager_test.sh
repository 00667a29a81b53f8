#!/usr/bin/env bash
# The main window under a window manager that draws frames: started and closed five
# times, the frame stays where it was and keeps its size, and stored bounds that put
# the title bar off the screen bring the window back onto it. Given the desktop
# entry, the window's class must be the entry's StartupWMClass, so that a desktop
# matches the window to its entry.
# Given the workspace layout test, its restarts run under the window manager too: the
# picture windows of a second start need no scroll bar.
#   window_manager_test.sh PROGRAM [DESKTOP_ENTRY [WORKSPACE_LAYOUT_TEST]]
# Runs a virtual X server with openbox of its own. Exits 77 (skipped) only when the
# X server or the window manager tools are not installed.
set -euo pipefail

program=$1
desktop_entry=${2:-}
layout_test=${3:-}
for tool in Xvfb openbox xdotool wmctrl xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
server_pid=""
wm_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $wm_pid $server_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits until the command succeeds, at most about 20 seconds.
wait_for() {
  local i
  for i in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/server.log" 2>&1 &
server_pid=$!
exec 3>&-
wait_for test -s "$work/display" || fail "the X server did not start: $(cat "$work/server.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/wm.log" 2>&1 &
wm_pid=$!
wait_for wmctrl -m || fail "openbox did not start: $(cat "$work/wm.log")"

export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/Telvane/Zentrik.reg"
export QT_QPA_PLATFORM=xcb

# Prints a stored integer value, signed.
stored() {
  local hex
  hex=$(sed -n "s/^\"$1\"=dword:\([0-9a-f]\{8\}\).*/\1/p" "$settings")
  [ -n "$hex" ] || fail "\"$1\" is not in the settings: $(cat "$settings")"
  local value=$((16#$hex))
  ((value >= 2147483648)) && value=$((value - 4294967296))
  echo "$value"
}

# Prints the frame's left, top, width and height as the X server has them.
frame_of() {
  local window=$1 x y w h extents
  x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$window" | sed -n 's/^ *Width: *//p')
  h=$(xwininfo -id "$window" | sed -n 's/^ *Height: *//p')
  # left, right, top, bottom
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
  read -r el er et eb <<<"$extents"
  echo "$((x - el)) $((y - et)) $((w + el + er)) $((h + et + eb))"
}

framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '='; }

# Starts the program, waits until its window is framed and then until the frame
# passes the check given (a command that gets the frame's bounds) and stays put,
# closes the window as the window manager's close button does and prints the frame
# it had last.
run_once() {
  local check=$1
  "$program" >"$work/program.log" 2>&1 &
  app_pid=$!
  local window="" last="" now="" steady=0 i
  for i in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" --name Zentrik 2>/dev/null | head -n1) || true
    [ -n "$window" ] && framed "$window" && break
    window=""
    sleep 0.1
  done
  [ -n "$window" ] || fail "no framed window appeared: $(cat "$work/program.log")"
  # Once: run_once runs in a subshell of its caller.
  if [ -n "$desktop_entry" ] && [ ! -e "$work/class-checked" ]; then
    local class wanted
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
    wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
    [ -n "$wanted" ] || fail "$desktop_entry has no StartupWMClass"
    [ "$class" = "$wanted" ] ||
      fail "the window's class is \"$class\", the desktop entry's StartupWMClass \"$wanted\""
    echo "window class $class, as the desktop entry says" >&2
    touch "$work/class-checked"
  fi
  # The program may place the window once more after the frame is drawn.
  for i in $(seq 200); do
    now=$(frame_of "$window")
    if [ "$now" = "$last" ] && "$check" "$now"; then
      steady=$((steady + 1))
      [ "$steady" -ge 3 ] && break
    else
      steady=0
    fi
    last=$now
    sleep 0.1
  done
  wmctrl -i -c "$window"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/program.log")"
  echo "$now"
}

near() { (($1 - $2 <= 1 && $2 - $1 <= 1)); }

# Fails unless the two bounds (left top width height) agree within one pixel.
same_bounds() {
  local what=$1 a b
  read -r -a a <<<"$2"
  read -r -a b <<<"$3"
  for i in 0 1 2 3; do
    near "${a[$i]}" "${b[$i]}" || fail "$what: $2 against $3 (left top width height)"
  done
}

stored_bounds() { echo "$(stored Left) $(stored Top) $(stored Width) $(stored Height)"; }

# Checks of a frame's bounds while the program places its window.
any_frame() { true; }
at_stored_bounds() { [ "$1" = "$(stored_bounds)" ]; }
on_screen() {
  local x y w h
  read -r x y w h <<<"$1"
  ((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 1024))
}

previous=""
check=any_frame
for start in 1 2 3 4 5; do
  frame=$(run_once "$check")
  check=at_stored_bounds
  echo "start $start: frame $frame, stored $(stored_bounds)"
  same_bounds "start $start, stored bounds and the frame at close" "$(stored_bounds)" "$frame"
  if [ -n "$previous" ]; then
    same_bounds "start $start, the frame against the last start's" "$frame" "$previous"
  fi
  previous=$frame
done

# Stored bounds that put the title bar off the screen.
read -r _ _ width height <<<"$previous"
for case in "32767 200" "-3000 200" "300 -2000" "300 5000"; do
  read -r left top <<<"$case"
  hex() { printf '%08x' $(($1 & 0xffffffff)); }
  sed -i -e "s/^\"Left\"=dword:.*/\"Left\"=dword:$(hex "$left")/" \
         -e "s/^\"Top\"=dword:.*/\"Top\"=dword:$(hex "$top")/" "$settings"
  frame=$(run_once on_screen)
  echo "stored left $left, top $top: frame $frame"
  read -r x y w h <<<"$frame"
  on_screen "$frame" ||
    fail "stored left $left, top $top: the frame $frame is not on the 1280x1024 screen"
  ((w == width && h == height)) || fail "stored left $left, top $top: the size changed to $w x $h"
done

if [ -n "$layout_test" ]; then
  "$layout_test" EveryStartNeedsNoScrollBar >"$work/layout.log" 2>&1 ||
    fail "the picture windows under the window manager: $(grep -E 'FAIL|Loc' "$work/layout.log")"
  echo "picture windows of a second start: no scroll bar"
fi
echo "PASSED"
