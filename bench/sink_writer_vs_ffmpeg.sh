#!/usr/bin/env bash
# sink_writer_vs_ffmpeg.sh [BENCH] : the stand-in sink writer against ffmpeg's command-line
# tool, both encoding the same raw 1920x1080 B,G,R frames at 30 fps with libx264 at the
# writer's preset, an 8 Mbit/s average held close (rate tolerance 0.1) and a keyframe every 5 s. BENCH is the
# sink_writer_bench program (default: build/linux/bench/sink_writer_bench). Prints wall
# seconds (best of two runs) on all cores and pinned to cores 0 and 1 with ffmpeg's time
# over the writer's (above 1: the writer is faster), and the peak memory (max RSS) of the
# encoding process for 300 and 3,000 frames with the writer's over ffmpeg's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/linux/bench/sink_writer_bench}
preset=$(sed -nE 's/.*kX264Preset = "([a-z]+)".*/\1/p' "$root/platform/linux/ffmpeg/media_encoder.h")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_filter="testsrc2=size=1920x1080:rate=30,noise=alls=6:allf=t"
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "$source_filter" -frames:v 300 -pix_fmt bgr24 \
  -f rawvideo -y "$work/frames.bgr"

writer() {  # writer INPUT FRAMES
  "$bench" "$1" 1920 1080 "$2" "$work/writer.mp4" 8000000 >/dev/null
}
cli() {  # cli INPUT FRAMES
  ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 30 -i "$1" \
    -frames:v "$2" -c:v libx264 -preset "$preset" -b:v 8M -x264-params ratetol=0.1 -g 150 -pix_fmt yuv420p -y "$work/cli.mp4"
}
# seconds PIN COMMAND...: best wall time of two runs and that run's CPU seconds (user and
# system); PIN is "" or a core list for taskset.
seconds() {
  local pin=$1 best= t
  shift
  for run in 1 2; do
    if [ -n "$pin" ]; then
      /usr/bin/time -f "%e %U %S" -o "$work/t" taskset -c "$pin" bash -c "$(declare -f writer cli); bench=$bench work=$work preset=$preset; $*"
    else
      /usr/bin/time -f "%e %U %S" -o "$work/t" bash -c "$(declare -f writer cli); bench=$bench work=$work preset=$preset; $*"
    fi
    read -r t user system < <(tail -n 1 "$work/t")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then
      best=$t cpu=$(echo "$user + $system" | bc -l)
    fi
  done
  echo "$best $cpu"
}
echo "preset: $preset, 300 frames of 1920x1080 at 30 fps, 8 Mbit/s average, cores: $(nproc)"
printf '%-14s %10s %10s %8s %10s %10s\n' cores writer_s ffmpeg_s ratio writer_cpu ffmpeg_cpu
for pin in "" "0,1"; do
  read -r w wc < <(seconds "$pin" writer "$work/frames.bgr" 300)
  read -r f fc < <(seconds "$pin" cli "$work/frames.bgr" 300)
  printf '%-14s %10s %10s %8.2f %10.2f %10.2f\n' "${pin:-all}" "$w" "$f" "$(echo "$f / $w" | bc -l)" "$wc" "$fc"
done
printf '%-14s %10s %10s %8s\n' frames writer_kb ffmpeg_kb ratio
for frames in 300 3000; do
  w=$( ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "$source_filter" -frames:v "$frames" -pix_fmt bgr24 -f rawvideo - |
         /usr/bin/time -f %M "$bench" - 1920 1080 "$frames" "$work/writer.mp4" 8000000 2>&1 >/dev/null | tail -n 1 )
  f=$( ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "$source_filter" -frames:v "$frames" -pix_fmt bgr24 -f rawvideo - |
         /usr/bin/time -f %M ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 30 -i - \
           -c:v libx264 -preset "$preset" -b:v 8M -x264-params ratetol=0.1 -g 150 -pix_fmt yuv420p -y "$work/cli.mp4" 2>&1 | tail -n 1 )
  printf '%-14s %10s %10s %8.2f\n' "$frames" "$w" "$f" "$(echo "$w / $f" | bc -l)"
done
