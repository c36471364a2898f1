#!/usr/bin/env bash
# input_file_vs_builtin.sh [BUILD] : what decoding an input file costs an export. Exports
# the built-in timeline (10 s of 1920x1080 at 30 fps, 48 kHz stereo), then the same
# export again with --input reading the file just written (H.264 High, AAC), and a
# camera-like file (1920x1080 at 30 fps, 20 Mbit/s H.264 of a grainy picture, AAC).
# Prints the best wall time of three runs of each with its CPU time (user and system),
# and the input's wall time over the built-in's.
# BUILD is the build folder (default: build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/plugin/Wavelark.so" "$work/"
export_it() {  # export_it OUTPUT [ARGS...]
  local out=$1
  shift
  "$build/plugin/wavelark-export" --plugin "$work/Wavelark.so" -y -o "$work/$out" "$@" >/dev/null 2>&1
}
best() {  # best OUTPUT [ARGS...]: "wall cpu" seconds of the quickest of three
  local b= bc= t c
  for run in 1 2 3; do
    /usr/bin/time -f '%e %U %S' -o "$work/t" bash -c "$(declare -f export_it); build=$build work=$work; export_it $*"
    read -r t u s < <(tail -n 1 "$work/t")
    c=$(echo "$u + $s" | bc)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t bc=$c; fi
  done
  echo "$b $bc"
}
export_it builtin-source.mp4
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30,noise=alls=8:allf=t" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000" -t 10 -c:v libx264 -preset faster -b:v 20M -c:a aac -ac 2 \
  -y "$work/camera.mp4"
read -r builtin builtin_cpu < <(best builtin.mp4)
read -r again again_cpu < <(best again.mp4 --input "$work/builtin-source.mp4")
read -r camera camera_cpu < <(best camera-out.mp4 --input "$work/camera.mp4")
printf 'built-in timeline          %6.2f s wall  %6.2f s cpu\n' "$builtin" "$builtin_cpu"
printf 'its export as --input      %6.2f s wall  %6.2f s cpu  (%.2fx)\n' "$again" "$again_cpu" \
  "$(echo "$again / $builtin" | bc -l)"
printf 'camera file as --input     %6.2f s wall  %6.2f s cpu  (%.2fx)\n' "$camera" "$camera_cpu" \
  "$(echo "$camera / $builtin" | bc -l)"
