#!/usr/bin/env bash
# wine_run.sh PROGRAM ARGS...: runs a Windows test program under Wine (the build's
# CMAKE_CROSSCOMPILING_EMULATOR), in a prefix inside the build folder so that no user's
# own Wine set-up is touched. The prefix is made on first use (wine_prefix.sh); during a
# test run the display of the run's Xvfb is used (wine_session.sh). WAVELARK_WINE_HOME, when
# set, is the folder that holds the prefix and the session instead of the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shift
home=${WAVELARK_WINE_HOME:-$(cd "$(dirname "$program")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)}

export WINEPREFIX="$home/wineprefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Within a test run the session has made the prefix, and it must stay as it is until the
# run ends; outside one, the prefix is made or brought up to date here.
session="$home/wine-session"
if [ -f "$session/display" ] && kill -0 "$(cat "$session/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  export DISPLAY=":$(cat "$session/display")"
else
  bash "$here/wine_prefix.sh" "$WINEPREFIX"
fi
# Wine starts its service and desktop processes from the first program of a session, and
# they inherit that program's output. Through a file, no pipe of the caller (CTest's) is
# held open by them after the program has ended.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$program" "$@" >"$output" 2>&1 </dev/null || status=$?
cat "$output"
exit $status
