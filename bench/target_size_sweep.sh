#!/usr/bin/env bash
# target_size_sweep.sh [BUILD] : how close target-size mode comes to the size asked, under
# each personality of the stand-in writer. Exports the built-in timeline at a few picture
# sizes and lengths with UseTargetSize=1, once with the FFmpeg personality (constant
# bitrate within a one-second buffer) and once as Windows' in-box encoder runs (an average
# bitrate with no buffer, no B-frames, CAVLC), and prints the size asked, the size
# reached and the one over the other.
# BUILD is the build folder (default: build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/plugin/Wavelark.so" "$work/"
printf '%-11s %-10s %4s  %8s  %10s  %7s\n' personality picture s "asked MB" "reached MB" reached
for personality in ffmpeg windows; do
  for job in "1280x720 10 4" "1920x1080 30 20" "1920x1080 60 30" "3840x2160 10 40"; do
    read -r size seconds megabytes <<<"$job"
    WAVELARK_PLATFORM=$personality "$build/plugin/wavelark-export" --plugin "$work/Wavelark.so" -y \
      -o "$work/sized.mp4" --size "$size" --seconds "$seconds" \
      --set UseTargetSize=1 --set TargetSizeMB="$megabytes" >/dev/null 2>&1
    bytes=$(stat -c %s "$work/sized.mp4")
    printf '%-11s %-10s %4d  %8d  %10.2f  %6.1f%%\n' "$personality" "$size" "$seconds" "$megabytes" \
      "$(echo "$bytes / 1048576" | bc -l)" "$(echo "100 * $bytes / ($megabytes * 1048576)" | bc -l)"
  done
done
