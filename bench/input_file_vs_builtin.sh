#!/usr/bin/env bash
# bench/input_file_vs_builtin.sh [BUILD_DIR]
# What exporting an input file costs: wavelark-export --input FILE set beside the built-in
# timeline of the same size and length, and beside ffmpeg's command-line tool
# transcoding the same FILE with the stand-in writer's encoder settings (libx264 at the
# writer's preset, High profile, the plug-in's bitrate at its default quality as an
# average held close (rate tolerance 0.1), a keyframe every 5 seconds, the writer's colour
# matrix in limited range; AAC-LC at 128 kbps). The files are made at run time, each with
# 48 kHz stereo AAC, and tagged BT.709 as the export reads them, so ffmpeg converts their
# pictures with the same matrix:
#
#   own     the built-in timeline's own export (10 s of 1920x1080 at 30 fps): the same
#           pictures as the built-in row, so the ratio is what reading the file costs
#   1080p   10 s of 1920x1080 at 30 fps, 20 Mbit/s H.264 of a grainy picture (a camera's),
#           whose grain costs the encoder more than the built-in timeline's bands do
#   2160p   5 s of 3840x2160 at 30 fps, 60 Mbit/s H.264 of a grainy picture
#   hevc10  10 s of 1920x1080 at 30 fps, 10-bit 4:2:0 HEVC of a grainy picture (a phone's)
#
# Each row runs them in turn, round after round, on all cores, and prints the medians of
# their wall seconds, the ratios input / built-in and input / ffmpeg, each one's peak
# anonymous memory in MB (RssAnon sampled every 20 ms) and the medians of their CPU
# seconds, with the load before and after.
#
# WAVELARK_BENCH_RUNS      rounds per row (default 5)
# WAVELARK_BENCH_FILES     rows to run (default "own 1080p 2160p hevc10")
# WAVELARK_BENCH_BASELINE  another build folder (an earlier build) whose wavelark-export
#                          and Wavelark.so export the file in the same rounds: two more
#                          columns, its seconds and the ratio this one / it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
runs=${WAVELARK_BENCH_RUNS:-5}
files=${WAVELARK_BENCH_FILES:-own 1080p 2160p hevc10}
baseline=${WAVELARK_BENCH_BASELINE:-}
preset=$(sed -n 's/.*kX264Preset = "\(.*\)";.*/\1/p' "$root/platform/linux/ffmpeg/media_encoder.h")
[ -n "$preset" ] || { echo "cannot read the writer's x264 preset" >&2; exit 1; }
for tool in "$build/plugin/wavelark-export" "$build/plugin/Wavelark.so" ${baseline:+"$baseline/plugin/wavelark-export"}; do
  [ -e "$tool" ] || { echo "missing $tool: build wavelark-export and the Wavelark target" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/this" "$work/baseline"
cp "$build/plugin/Wavelark.so" "$work/this/"
[ -z "$baseline" ] || cp "$baseline/plugin/Wavelark.so" "$work/baseline/"

source "$root/bench/measure.sh"

make_file() { # ROW: writes $work/ROW.mp4
  local size=1920x1080 seconds=10 video="-c:v libx264 -preset faster -b:v 20M"
  if [ "$1" = own ]; then
    "$build/plugin/wavelark-export" --plugin "$work/this/Wavelark.so" --defaults -q -y -o "$work/own.mp4"
    return
  fi
  case $1 in
    2160p) size=3840x2160 seconds=5 video="-c:v libx264 -preset faster -b:v 60M" ;;
    hevc10) video="-c:v libx265 -preset faster -b:v 20M -pix_fmt yuv420p10le -tag:v hvc1 -x265-params log-level=error" ;;
  esac
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "testsrc2=size=$size:rate=30,noise=alls=8:allf=t" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000" -t "$seconds" $video \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -c:a aac -ac 2 -y "$work/$1.mp4"
}

builtin_timeline() { # WIDTH HEIGHT SECONDS
  exec "$build/plugin/wavelark-export" --plugin "$work/this/Wavelark.so" --defaults -y -o "$work/builtin.mp4" \
    --size "${1}x$2" --seconds "$3"
}

input() { # FILE [FOLDER]
  local folder=${2:-this} program=$build/plugin/wavelark-export
  [ "$folder" = this ] || program=$baseline/plugin/wavelark-export
  exec "$program" --plugin "$work/$folder/Wavelark.so" --defaults -y -o "$work/input.mp4" --input "$1"
}

ffmpeg_cli() { # FILE WIDTH HEIGHT
  local b
  b=$(bitrate "$2" "$3" 30)
  exec ffmpeg -nostdin -v error -y -i "$1" \
    -vf "scale=in_color_matrix=bt709:out_color_matrix=bt709:out_range=tv,format=yuv420p" \
    -c:v libx264 -preset "$preset" -profile:v high -b:v "$b" -x264-params ratetol=0.1 \
    -g 150 -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -c:a aac -b:a 128k \
    "$work/ffmpeg.mp4"
}

echo "x264 preset $preset; medians of $runs interleaved rounds, all cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %9s %9s %9s %8s %8s %7s %7s %7s %7s %7s %7s' file built-in input ffmpeg "in/bi" "in/ff" "bi MB" \
  "in MB" "ff MB" "bi cpu" "in cpu" "ff cpu"
if [ -n "$baseline" ]; then printf ' %9s %8s\n' baseline "in/base"; else echo; fi
for row in $files; do
  make_file "$row"
  w=1920 h=1080 seconds=10
  [ "$row" = 2160p ] && w=3840 h=2160 seconds=5
  ours=() builtins=() theirs=() ours_mb=() builtins_mb=() theirs_mb=() earlier=() ours_cpu=() builtins_cpu=()
  theirs_cpu=()
  for _ in $(seq "$runs"); do
    if [ -n "$baseline" ]; then
      take input "$work/$row.mp4" baseline
      earlier+=("$s")
    fi
    take input "$work/$row.mp4"
    ours+=("$s") ours_mb+=("$m") ours_cpu+=("$cpu")
    take builtin_timeline "$w" "$h" "$seconds"
    builtins+=("$s") builtins_mb+=("$m") builtins_cpu+=("$cpu")
    take ffmpeg_cli "$work/$row.mp4" "$w" "$h"
    theirs+=("$s") theirs_mb+=("$m") theirs_cpu+=("$cpu")
  done
  a=$(median "${ours[@]}") b=$(median "${builtins[@]}") c=$(median "${theirs[@]}")
  printf '%-34s %9.3f %9.3f %9.3f %8.3f %8.3f %7s %7s %7s %7.1f %7.1f %7.1f' "$row: $seconds s of ${w}x$h at 30 fps" \
    "$b" "$a" "$c" "$(echo "$a / $b" | bc -l)" "$(echo "$a / $c" | bc -l)" \
    "$(median "${builtins_mb[@]}")" "$(median "${ours_mb[@]}")" "$(median "${theirs_mb[@]}")" \
    "$(median "${builtins_cpu[@]}")" "$(median "${ours_cpu[@]}")" "$(median "${theirs_cpu[@]}")"
  end_row "$a" "${earlier[@]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
