#!/usr/bin/env bash
# bench/whole_export_vs_ffmpeg.sh [BUILD_DIR]
# A whole export of 10 seconds of 1920x1080 at 30 fps with 48 kHz stereo sound through
# Wavelark.so's table, set beside ffmpeg's command-line tool encoding the same frames
# and sound with the stand-in writer's
# encoder settings: libx264 at the writer's preset, High profile, the plug-in's bitrate held
# constant with a one-second buffer,
# a keyframe at least every 5 seconds, BT.709 limited range; AAC-LC at 128 kbps. Then the
# same with a custom output rate of 60 fps (the plug-in blends every other frame; ffmpeg
# blends with its framerate filter). Prints wall seconds, best of two runs, and the ratio
# plug-in / ffmpeg, on all cores and pinned to two (taskset -c 0,1). The frames are made
# once into a raw file; whole_export_bench maps it and hands the host's pointers into
# it to the plug-in, ffmpeg reads the same file, both from the page cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/linux}
# The preset the stand-in writer opens libx264 with.
preset=$(sed -n 's/.*kX264Preset = "\(.*\)";.*/\1/p' "$root/platform/linux/media/media_encoder.h")
[ -n "$preset" ] || { echo "cannot read the writer's x264 preset" >&2; exit 1; }
bench="$build/bench/whole_export_bench"
library="$build/plugin/Wavelark.so"
frames=300
runs=${WHOLE_EXPORT_RUNS:-2}
for tool in "$bench" "$library"; do
  [ -e "$tool" ] || { echo "missing $tool: build the whole_export_bench target first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/default" "$work/sixty"
cp "$library" "$work/default/Wavelark.so"
cp "$library" "$work/sixty/Wavelark.so"
printf '[Settings]\r\nUseCustomFPS=1\r\nOutputFPS=60\r\n' >"$work/sixty/Wavelark.ini"
"$bench" make "$frames" "$work/video.raw" "$work/audio.pcm"

# Wall seconds of the host process around the export, measured as ffmpeg's are.
plugin_seconds() { # PIN FOLDER
  local start end
  start=$(date +%s.%N)
  $1 "$bench" export "$work/$2/Wavelark.so" "$work/plugin.mp4" "$frames" "$work/video.raw" "$work/audio.pcm" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# Wall seconds of ffmpeg.
ffmpeg_seconds() { # PIN FPS BITRATE FILTERS
  local start end
  start=$(date +%s.%N)
  $1 ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 30 -i "$work/video.raw" \
    -f s16le -ar 48000 -ac 2 -i "$work/audio.pcm" -vf "$4" \
    -c:v libx264 -preset "$preset" -profile:v high -b:v "$3" -maxrate "$3" -bufsize "$3" -x264-params nal-hrd=cbr \
    -g $((5 * $2)) -r "$2" \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
    -c:a aac -b:a 128k "$work/ffmpeg.mp4"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

best() { # COMMAND...: the smallest of $runs results
  local least="" value
  for _ in $(seq "$runs"); do
    value=$("$@")
    if [ -z "$least" ] || [ "$(echo "$value < $least" | bc -l)" = 1 ]; then least=$value; fi
  done
  printf '%.3f' "$least"
}

# The raw frames are bottom row first, as the host hands them out; vflip only turns
# ffmpeg's line pointers round.
to_yuv="vflip,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"
# The plug-in's bitrate at the default quality 80: 8,000,000 x 0.8^1.5 x fps/30.
echo "x264 preset $preset"
printf '%-26s %10s %10s %7s\n' "export of 10 s 1920x1080" plugin ffmpeg ratio
for pin in "" "taskset -c 0,1"; do
  cores=${pin:+two cores}
  cores=${cores:-all cores}
  for rate in 30 60; do
    if [ "$rate" = 30 ]; then folder=default bitrate=5724334 filters=$to_yuv
    else folder=sixty bitrate=11448668 filters="$to_yuv,framerate=fps=60"; fi
    ours=$(best plugin_seconds "$pin" "$folder")
    theirs=$(best ffmpeg_seconds "$pin" "$rate" "$bitrate" "$filters")
    printf '%-26s %10s %10s %7.3f\n' "$rate fps, $cores" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
  done
done
