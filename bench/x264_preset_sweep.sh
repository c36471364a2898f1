#!/usr/bin/env bash
# x264_preset_sweep.sh [RAW] : speed against quality of libx264's presets at the sink
# writer's settings (1920x1080, 30 fps, an 8 Mbit/s average held close, a keyframe every 5 s), through
# ffmpeg's command-line tool on the same raw B,G,R frames. Without RAW, 300 frames of a moving test
# picture with light grain are made once in a temporary folder. CPU seconds (user + system)
# are the fairer speed figure on a shared machine; wall seconds are shown beside them.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw=${1:-}
if [ -z "$raw" ]; then
  raw=$work/frames.bgr
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30,noise=alls=6:allf=t" \
    -frames:v 300 -pix_fmt bgr24 -f rawvideo -y "$raw"
fi
printf '%-10s %8s %8s %8s %8s %9s\n' preset wall_s cpu_s psnr_db ssim kbit_s
for preset in ultrafast superfast veryfast faster fast medium; do
  best_cpu=; best_wall=
  for run in 1 2; do
    log=$work/log
    /usr/bin/time -f '%e %U %S' -o "$work/time" \
      ffmpeg -hide_banner -nostdin -loglevel info -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 30 -i "$raw" \
        -c:v libx264 -preset "$preset" -b:v 8M -x264-params ratetol=0.1 -g 150 -psnr -ssim 1 -pix_fmt yuv420p -y "$work/out.mp4" 2>"$log"
    read -r wall user sys <"$work/time"
    cpu=$(echo "$user + $sys" | bc)
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc)" = 1 ]; then best_cpu=$cpu; fi
    if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc)" = 1 ]; then best_wall=$wall; fi
  done
  psnr=$(grep -E 'PSNR Mean.*kb/s' "$log" | sed -E 's/.*Global:([0-9.]+).*/\1/')
  kbps=$(grep -E 'PSNR Mean.*kb/s' "$log" | sed -E 's/.*kb\/s:([0-9.]+).*/\1/')
  ssim=$(grep -E 'SSIM Mean' "$log" | sed -E 's/.*Y:([0-9.]+).*/\1/')
  printf '%-10s %8s %8s %8s %8s %9s\n' "$preset" "$best_wall" "$best_cpu" "$psnr" "$ssim" "$kbps"
done
