#!/usr/bin/env bash
# Runs a Windows test program under Wine, in a prefix that lives in the build folder
# so that no user's own Wine set-up is touched. The prefix is made on first use.
set -euo pipefail
program=$1; shift
build_dir=${WAVELARK_WINE_BUILD_DIR:-$(cd "$(dirname "$program")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)}
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  ( flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver --wait; }
  ) 9>"$build_dir/wineprefix.lock"
fi
exec wine "$program" "$@"
