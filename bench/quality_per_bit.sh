#!/usr/bin/env bash
# bench/quality_per_bit.sh [BUILD_DIR]
# What the picture gets for the bytes: wavelark-export --input on four contents beside
# ffmpeg's command-line tool with libx264 encoding the same frames at the size Wavelark
# reached (to 1%: the first round corrects the bitrate asked until it gets there), once
# at -preset medium and once at the writer's own preset, both one-pass average bitrate
# with a keyframe every 5 seconds. The contents are made lossless at run
# time (FFV1, RGB), 1920x1080 at 30 fps (bench/contents.sh: testsrc2, camera, mandelbrot,
# pan).
#
# The reference is the same frames in BT.709 4:2:0, limited range. Each row prints the
# bitrate asked and, for each encoder, the medians over interleaved rounds of the bitrate
# reached (Wavelark's also as a share of the asked one), luma PSNR and SSIM against the
# reference, CPU seconds (user and system, all threads) and wall seconds, with Wavelark's CPU over
# medium's.
#
# WAVELARK_BENCH_RUNS       rounds (default 3)
# WAVELARK_BENCH_CONTENTS   contents to run (default "testsrc2 camera mandelbrot pan")
# WAVELARK_BENCH_QUALITIES  plug-in qualities (default "80 40")
# WAVELARK_BENCH_SECONDS    length of each content (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
runs=${WAVELARK_BENCH_RUNS:-3}
contents=${WAVELARK_BENCH_CONTENTS:-testsrc2 camera mandelbrot pan}
qualities=${WAVELARK_BENCH_QUALITIES:-80 40}
seconds=${WAVELARK_BENCH_SECONDS:-10}
preset=$(sed -n 's/.*kX264Preset = "\(.*\)";.*/\1/p' "$root/platform/linux/ffmpeg/media_encoder.h")
[ -n "$preset" ] || { echo "cannot read the writer's x264 preset" >&2; exit 1; }
for tool in "$build/plugin/wavelark-export" "$build/plugin/Wavelark.so"; do
  [ -e "$tool" ] || { echo "missing $tool: build wavelark-export and the Wavelark target" >&2; exit 1; }
done

source "$root/bench/contents.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/plugin/Wavelark.so" "$work/"
frames=$((seconds * 30))
ff=(ffmpeg -nostdin -hide_banner -v error -y)
yuv709=(-vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p")

make_content() { # NAME: writes $work/NAME.mkv, lossless, and its reference $work/NAME.yuv
  make_frames "$1" "$frames" "$work/$1.mkv" null -pix_fmt bgr0 -c:v ffv1 -level 3 -slices 16
  "${ff[@]}" -i "$work/$1.mkv" "${yuv709[@]}" -f rawvideo "$work/$1.yuv"
}

# Runs a command, its output into $work/output; sets cpu (user + system seconds of it and
# its threads) and wall.
timed() { # COMMAND...
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >"$work/output" 2>&1 || { echo "failed: $*" >&2; exit 1; }
  read -r user system wall <"$work/time"
  cpu=$(echo "$user + $system" | bc -l)
}

kbits() { # FILE: the video stream's bitrate in kbit/s
  ffprobe -v error -select_streams v -show_entries stream=bit_rate -of csv=p=0 "$1" | awk '{ printf "%d", $1 / 1000 }'
}

# Frames are paired by their numbers: the filters' own pairing by time would pair a frame
# of 100-ns times with its neighbour.
judge() { # FILE REFERENCE: "PSNR SSIM" of the luma
  local number="settb=1/30,setpts=N"
  "${ff[@]:0:5}" -v info -i "$1" -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 30 -i "$2" -lavfi \
    "[0:v]$number,split[a][c];[1:v]$number,split[b][d];[a][b]psnr;[c][d]ssim" -f null - 2>&1 |
    awk '/PSNR y:/ { sub(/.*PSNR y:/, ""); p = $1 } /SSIM Y:/ { sub(/.*SSIM Y:/, ""); s = $1 } END { printf "%.2f %.4f\n", p, s }'
}

peer() { # PRESET KBITS CONTENT OUT: the ffmpeg command
  peer_command=("${ff[@]}" -i "$work/$3.mkv" "${yuv709[@]}" -c:v libx264 -preset "$1" -profile:v high -b:v "${2}k"
    -g 150 -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv "$4")
}

median() { # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'
}

echo "writer's preset $preset; ${seconds} s of 1920x1080 at 30 fps; medians of $runs interleaved rounds, all cores;" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %3s %6s | %-24s %6s %5s | %-17s %6s %5s | %-17s %6s %5s | %5s\n' content q asked \
  "Wavelark kbit/s PSNR SSIM" cpu_s wall_s "medium" cpu_s wall_s "$preset" cpu_s wall_s "W/med"
# Appends this round's figures of encoder NAME's file OUT: bitrate, PSNR, SSIM, CPU, wall.
record() { # NAME OUT
  local judged
  judged=($(judge "$2" "$work/$content.yuv"))
  kbit[$1]="${kbit[$1]:-} $(kbits "$2")" psnr[$1]="${psnr[$1]:-} ${judged[0]}" ssim[$1]="${ssim[$1]:-} ${judged[1]}"
  cpus[$1]="${cpus[$1]:-} $cpu" walls[$1]="${walls[$1]:-} $wall"
}

# shellcheck disable=SC2086
figures() { # NAME: its medians, "KBITS PSNR SSIM CPU WALL"
  echo "$(median ${kbit[$1]}) $(median ${psnr[$1]}) $(median ${ssim[$1]}) $(median ${cpus[$1]}) $(median ${walls[$1]})"
}

for content in $contents; do
  make_content "$content"
  for quality in $qualities; do
    declare -A ask=() kbit=() psnr=() ssim=() cpus=() walls=()
    for round in $(seq "$runs"); do
      timed "$build/plugin/wavelark-export" --plugin "$work/Wavelark.so" --defaults -v -y -i "$work/$content.mkv" \
        --quality "$quality" -o "$work/wavelark.mp4"
      asked=$(sed -n 's/^writer .* \([0-9]*\) kbit\/s; AAC.*/\1/p' "$work/output")
      record wavelark "$work/wavelark.mp4"
      reached=$(kbits "$work/wavelark.mp4")
      for peer_preset in medium "$preset"; do
        out=$work/$peer_preset.mp4
        peer "$peer_preset" "${ask[$peer_preset]:-$reached}" "$content" "$out"
        timed "${peer_command[@]}"
        # The first round finds the bitrate that gives the peer Wavelark's size, to 1%.
        for _ in 1 2; do
          [ "$round" = 1 ] || break
          got=$(kbits "$out")
          [ "$(echo "$got > $reached * 1.01 || $got < $reached * 0.99" | bc)" = 1 ] || break
          ask[$peer_preset]=$(((${ask[$peer_preset]:-$reached} * reached + got / 2) / got))
          peer "$peer_preset" "${ask[$peer_preset]}" "$content" "$out"
          timed "${peer_command[@]}"
        done
        record "$peer_preset" "$out"
      done
    done
    read -r wk wp ws wc ww < <(figures wavelark)
    read -r mk mp ms mc mw < <(figures medium)
    read -r pk pp ps pc pw < <(figures "$preset")
    printf '%-10s %3d %6d | %5d %5.1f%% %5.2f %6.4f %6.1f %5.1f | %5d %5.2f %6.4f %6.1f %5.1f | %5d %5.2f %6.4f %6.1f %5.1f | %5.2f\n' \
      "$content" "$quality" "$asked" "$wk" "$(echo "100 * $wk / $asked" | bc -l)" "$wp" "$ws" "$wc" "$ww" \
      "$mk" "$mp" "$ms" "$mc" "$mw" "$pk" "$pp" "$ps" "$pc" "$pw" "$(echo "$wc / $mc" | bc -l)"
    unset ask kbit psnr ssim cpus walls
  done
  rm -f "$work/$content.mkv" "$work/$content.yuv"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
