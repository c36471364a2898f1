#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in and wavelark-export with the
# linux preset, and exports the built-in timeline (10 seconds of 1920x1080 at 30 fps with
# 48 kHz stereo sound) to wavelark-out.mp4 in the folder this was started from. It exports
# with the plug-in's default settings, whatever an earlier --set stored, and leaves the
# stored settings as they are; an earlier wavelark-out.mp4 is replaced.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
echo "== building (cmake --preset linux)" >&2
log=$(mktemp)
if ! { cmake --preset linux && cmake --build --preset linux -j "$jobs" --target Wavelark wavelark-export; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  rm -f "$log"
  echo "main job: the build failed (output above)" >&2
  exit 1
fi
rm -f "$log"

exporter="$root/build/linux/plugin/wavelark-export"
output="$here/wavelark-out.mp4"
echo "== exporting the built-in timeline with $exporter" >&2
status=0
"$exporter" --defaults --overwrite --size 1920x1080 --rate 30 --seconds 10 --audio-rate 48000 --channels 2 \
  -o "$output" || status=$?
if [ "$status" -ne 0 ]; then
  echo "main job: wavelark-export ended with status $status" >&2
  exit "$status"
fi
echo
echo "The MP4 is at $output (the report above is read back from it)."
