#!/usr/bin/env bash
# x264_preset_sweep.sh : picture per byte against CPU of libx264's presets at the sink
# writer's settings (1920x1080, 30 fps, the plug-in's bitrate at quality 80 as an average
# held close, a keyframe every 5 s), through ffmpeg's command-line tool on the four
# contents of bench/contents.sh, made at run time in BT.709 4:2:0. Each row prints, per
# content, the bitrate reached, luma PSNR and SSIM (libx264's own against its input), and
# the median CPU seconds (user + system, the fairer speed figure on a shared machine)
# and wall seconds of interleaved rounds.
#
# WAVELARK_BENCH_RUNS      rounds (default 2)
# WAVELARK_BENCH_PRESETS   presets (default "veryfast faster fast medium")
# WAVELARK_BENCH_CONTENTS  contents (default "testsrc2 camera mandelbrot pan")
# WAVELARK_BENCH_SECONDS   length of each content (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${WAVELARK_BENCH_RUNS:-2}
presets=${WAVELARK_BENCH_PRESETS:-veryfast faster fast medium}
contents=${WAVELARK_BENCH_CONTENTS:-testsrc2 camera mandelbrot pan}
seconds=${WAVELARK_BENCH_SECONDS:-10}
source "$root/bench/contents.sh"
source "$root/bench/measure.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bitrate=$(bitrate 1920 1080 30)

echo "$seconds s of 1920x1080 at 30 fps, $((bitrate / 1000)) kbit/s asked; medians of $runs interleaved rounds;" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-10s %7s %8s %7s %7s %7s\n' content preset kbit_s psnr_db ssim cpu_s wall_s
for content in $contents; do
  make_frames "$content" $((seconds * 30)) "$work/frames.yuv" \
    "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" -f rawvideo
  declare -A cpus=() walls=()
  for _ in $(seq "$runs"); do
    for preset in $presets; do
      /usr/bin/time -f '%e %U %S' -o "$work/time" \
        ffmpeg -hide_banner -nostdin -loglevel info -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 30 \
        -i "$work/frames.yuv" -c:v libx264 -preset "$preset" -b:v "$bitrate" -x264-params ratetol=0.1 -g 150 \
        -psnr -ssim 1 -y "$work/$preset.mp4" 2>"$work/$preset.log"
      read -r wall user sys <"$work/time"
      cpus[$preset]="${cpus[$preset]:-} $(echo "$user + $sys" | bc)" walls[$preset]="${walls[$preset]:-} $wall"
    done
  done
  for preset in $presets; do
    log=$work/$preset.log
    psnr=$(sed -nE 's/.*PSNR Mean Y:([0-9.]+).*kb\/s.*/\1/p' "$log")
    kbps=$(sed -nE 's/.*PSNR Mean.*kb\/s:([0-9.]+).*/\1/p' "$log")
    ssim=$(sed -nE 's/.*SSIM Mean Y:([0-9.]+).*/\1/p' "$log")
    # shellcheck disable=SC2086
    printf '%-10s %-10s %7.0f %8.2f %7.4f %7.1f %7.2f\n' "$content" "$preset" "$kbps" "$psnr" "$ssim" \
      "$(median ${cpus[$preset]})" "$(median ${walls[$preset]})"
  done
  unset cpus walls
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
