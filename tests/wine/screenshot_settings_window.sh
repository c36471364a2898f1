#!/usr/bin/env bash
# screenshot_settings_window.sh BUILD_DIR HOST DLL SCRATCH PNG: opens the settings window
# under Wine on the run's Xvfb (wine_session.sh), takes a picture of its screen rectangle
# into PNG, then lets the window close. The picture is kept for a person to look at; the
# check here is only that it shows a drawn window of the right size.
set -uo pipefail
build_dir=$1
host=$2
dll=$3
scratch=$4
png=$5
here=$(cd "$(dirname "$0")" && pwd)
home=${WAVELARK_WINE_HOME:-$build_dir}
session="$home/wine-session"
passed=0
failed=0
check() {
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

if [ ! -f "$session/display" ]; then
  check no "the run's Xvfb is up (wine_session.sh start)"
  finish
fi
display=":$(cat "$session/display")"
mkdir -p "$scratch"
rm -f "$scratch/window.rect" "$scratch/shot.done" "$png"

WAVELARK_WINE_HOME=$home bash "$here/wine_run.sh" "$host" screenshot "$dll" "$scratch" &
wine_pid=$!
for _ in $(seq 300); do
  [ -s "$scratch/window.rect" ] && break
  kill -0 "$wine_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -s "$scratch/window.rect" ]; then
  read -r x y w h <"$scratch/window.rect"
  # The first paint has been asked for; give the X server a moment to show it.
  sleep 0.5
  import -display "$display" -window root -crop "${w}x${h}+${x}+${y}" +repage "$png" 2>&1 && r=ok || r=no
  check $r "a picture of the screen"
else
  check no "the settings window opened"
fi
touch "$scratch/shot.done"
wait "$wine_pid" && r=ok || r=no
check $r "the Wine host ran and closed the window"

if [ -f "$png" ]; then
  size=$(identify -format '%wx%h' "$png" 2>/dev/null)
  [ "$size" = "300x270" ] && r=ok || r=no
  check $r "the picture is the window's 300 x 270 pixels (got $size)"
  colours=$(identify -format '%k' "$png" 2>/dev/null)
  [ "${colours:-0}" -gt 16 ] && r=ok || r=no
  check $r "the picture shows a drawn window ($colours colours)"
  echo "picture: $png"
fi
finish
