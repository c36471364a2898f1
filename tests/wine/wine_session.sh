#!/usr/bin/env bash
# wine_session.sh start|stop BUILD_DIR: the set-up and clean-up around one run of the
# Windows tests. start makes the Wine prefix, starts Xvfb on a free display and a Wine
# server that lives for the run; stop ends both. wine_run.sh hands the display in
# BUILD_DIR/wine-session/display to every program it runs, so Wine's desktop process,
# started by the first program that opens a window, sees the same X server as every
# later test of the run. The prefix and the session live in BUILD_DIR, or in
# WAVELARK_WINE_HOME when that is set (another Wine's run of the same build).
set -euo pipefail
action=$1
home=${WAVELARK_WINE_HOME:-$2}
mkdir -p "$home"
home=$(cd "$home" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
session="$home/wine-session"

export WINEPREFIX="$home/wineprefix"
export WINEDEBUG=-all

stop_session() {
  wineserver -k 2>/dev/null || true
  # Only the Xvfb this script started: after a reboot the number may be another's.
  local pid
  pid=$(cat "$session/xvfb.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -rf "$session"
}

case $action in
  start)
    stop_session
    bash "$here/wine_prefix.sh" "$WINEPREFIX"
    mkdir -p "$session"
    # -displayfd: Xvfb picks a free display itself and writes its number once it takes
    # connections. Its output goes to a file so that CTest does not wait on it.
    setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
      3>"$session/display.pending" >"$session/xvfb.log" 2>&1 </dev/null &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$session/display.pending" ] && break
      kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null || { cat "$session/xvfb.log"; exit 1; }
      sleep 0.05
    done
    [ -s "$session/display.pending" ] || { echo "Xvfb did not start"; cat "$session/xvfb.log"; exit 1; }
    tr -d '\n' <"$session/display.pending" >"$session/display"
    rm -f "$session/display.pending"
    setsid wineserver -p >/dev/null 2>&1 </dev/null
    # The first program of a session starts Wine's services; here, not in the first test.
    DISPLAY=":$(cat "$session/display")" wine cmd /c exit >/dev/null 2>&1 </dev/null || true
    echo "Xvfb on :$(cat "$session/display"), Wine prefix $WINEPREFIX"
    ;;
  stop)
    stop_session
    ;;
  *)
    echo "usage: wine_session.sh start|stop BUILD_DIR" >&2
    exit 2
    ;;
esac
