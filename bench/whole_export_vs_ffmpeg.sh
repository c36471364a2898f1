#!/usr/bin/env bash
# bench/whole_export_vs_ffmpeg.sh [BUILD_DIR [LIBRARY]]
# Whole exports through Wavelark.so's table set beside ffmpeg's command-line tool and
# beside the encoder alone, on the same frames: 10 s of 640x360, 10 s of 1920x1080 and
# 5 s of 3840x2160 with 48 kHz stereo sound, each at the source rate of 30 fps and at a
# custom 60 fps (the plug-in blends every other frame; ffmpeg blends with its framerate
# filter), on all cores and pinned to two (taskset -c 0,1).
#
#   Wavelark  whole_export_bench hands the plug-in pointers into a mapped raw file of
#             B,G,R frames, bottom row first, as an editor hands out frames it holds.
#   ffmpeg    reads the same raw file and sound, with the stand-in writer's encoder
#             settings: libx264 at the writer's preset, High profile, the plug-in's
#             bitrate as an average held close (rate tolerance 0.1), a keyframe at least every
#             5 seconds, the writer's colour matrix in limited range; AAC-LC at 128 kbps.
#   encoder   encoder_alone_bench: the pictures a Wavelark export encodes, already in
#             YUV 4:2:0 (made beforehand by writer_pictures with the pump's blend and the
#             writer's conversion), through the writer's own libx264 encoder, and the same
#             length of sound through its AAC encoder, nothing else: the floor under a
#             whole export.
#
# Each row runs the three in turn, round after round, and prints the medians of their
# wall seconds, the ratios Wavelark / ffmpeg and Wavelark / encoder, and each one's peak
# anonymous memory in MB (RssAnon sampled every 20 ms; the mapped input files are not
# anonymous and so not counted). The raw video holds a loop of 60 frames that every
# reader plays round (the audio is whole), so no file grows with the export's length.
#
# WAVELARK_BENCH_RUNS   rounds per row (default 5)
# WAVELARK_BENCH_SIZES  sizes to run (default "640x360 1920x1080 3840x2160")
# WAVELARK_BENCH_RATES  output rates (default "30 60")
# WAVELARK_BENCH_PINS   "all two" (default), or either
# WAVELARK_BENCH_LENGTH=1  instead: peak memory of 300 against 3,000 frames at 1920x1080
# WAVELARK_BENCH_WORK=1    instead: the instructions each of the three executes, over all
#                       its threads (valgrind's callgrind), for 2 s of 640x360 and 1 s of
#                       1920x1080 at each rate, the median of WAVELARK_BENCH_RUNS counts
#                       (default 3). Load does not move a count; the order in which the
#                       encoders' threads meet does: under 1% between single runs at 360p,
#                       but at 1080p libx264's threaded rate control makes other pictures
#                       from run to run and its count moves by up to 4% (10.58 G against
#                       11.04 G for the same encoder-alone run), more than the median of
#                       three narrows. Read a 1080p ratio to a few per cent, not to 1%.
#                       Of WAVELARK_BENCH_SIZES, only these two sizes run.
# WAVELARK_BENCH_BASELINE  another Wavelark.so (an earlier build) run in the same rounds:
#                       two more columns, its seconds and the ratio this one / it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/linux}
library=${2:-$build/plugin/Wavelark.so}
preset=$(sed -n 's/.*kX264Preset = "\(.*\)";.*/\1/p' "$root/platform/linux/ffmpeg/media_encoder.h")
[ -n "$preset" ] || { echo "cannot read the writer's x264 preset" >&2; exit 1; }
host="$build/bench/whole_export_bench"
alone="$build/bench/encoder_alone_bench"
pictures="$build/bench/writer_pictures"
for tool in "$host" "$alone" "$pictures" "$library"; do
  [ -e "$tool" ] || { echo "missing $tool: build the whole_export_bench, encoder_alone_bench and writer_pictures targets" >&2; exit 1; }
done
runs=${WAVELARK_BENCH_RUNS:-5}
sizes=${WAVELARK_BENCH_SIZES:-640x360 1920x1080 3840x2160}
rates=${WAVELARK_BENCH_RATES:-30 60}
pins=${WAVELARK_BENCH_PINS:-all two}
loop=60
source_rate=30

baseline=${WAVELARK_BENCH_BASELINE:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One folder per library and rate: the settings file beside each library sets the rate.
install_library() { # LIBRARY FOLDER
  mkdir -p "$work/$2/30" "$work/$2/60"
  cp "$1" "$work/$2/30/Wavelark.so"
  cp "$1" "$work/$2/60/Wavelark.so"
  printf '[Settings]\r\nUseCustomFPS=1\r\nOutputFPS=60\r\n' >"$work/$2/60/Wavelark.ini"
}
install_library "$library" this
[ -z "$baseline" ] || install_library "$baseline" baseline

source "$root/bench/measure.sh"

matrix() { # HEIGHT: the writer's colour matrix for that size
  if [ "$1" -ge 720 ]; then echo bt709; else echo smpte170m; fi
}

prepare() { # WIDTH HEIGHT SECONDS
  local w=$1 h=$2 rate
  "$host" make "$w" "$h" "$loop" "$3" "$work/video.raw" "$work/audio.pcm"
  # The encoder's pictures: those the plug-in and its writer make of the loop, at each rate.
  for rate in $rates; do
    "$pictures" "$w" "$h" $source_rate "$rate" "$work/video.raw" "$work/$rate.yuv"
  done
}

wavelark() { # PIN WIDTH HEIGHT RATE FRAMES [FOLDER]
  exec $1 "$host" export "$work/${6:-this}/$4/Wavelark.so" "$work/plugin.mp4" "$2" "$3" $source_rate "$5" \
    "$work/video.raw" "$work/audio.pcm"
}

ffmpeg_cli() { # PIN WIDTH HEIGHT RATE FRAMES
  local m seconds filters b
  m=$(matrix "$3")
  seconds=$(echo "$5 / $source_rate" | bc -l)
  b=$(bitrate "$2" "$3" "$4")
  filters="vflip,scale=out_color_matrix=${m/smpte170m/bt601}:out_range=tv,format=yuv420p"
  [ "$4" = $source_rate ] || filters="$filters,framerate=fps=$4"
  exec $1 ffmpeg -nostdin -v error -y -stream_loop -1 -f rawvideo -pix_fmt bgr24 -s "${2}x$3" -r $source_rate \
    -i "$work/video.raw" -f s16le -ar 48000 -ac 2 -i "$work/audio.pcm" -t "$seconds" -vf "$filters" \
    -c:v libx264 -preset "$preset" -profile:v high -b:v "$b" -x264-params ratetol=0.1 \
    -g $((5 * $4)) -r "$4" -colorspace "$m" -color_primaries "$m" -color_trc "$m" \
    -color_range tv -c:a aac -b:a 128k "$work/ffmpeg.mp4"
}

encoder_alone() { # PIN WIDTH HEIGHT RATE FRAMES
  exec $1 "$alone" "$2" "$3" "$4" "$(bitrate "$2" "$3" "$4")" $(($5 * $4 / source_rate)) "$work/$4.yuv" \
    "$work/audio.pcm"
}

seconds_of() { # HEIGHT: the length of a row's export
  if [ "$1" -ge 2160 ]; then echo 5; else echo 10; fi
}

if [ "${WAVELARK_BENCH_LENGTH:-0}" = 1 ]; then
  prepare 1920 1080 100
  printf '%-34s %12s %12s\n' "peak anonymous MB, 1920x1080" Wavelark ffmpeg
  for frames in 300 3000; do
    ours=() theirs=()
    for _ in $(seq "$runs"); do
      take wavelark "" 1920 1080 30 "$frames"
      ours+=("$m")
      take ffmpeg_cli "" 1920 1080 30 "$frames"
      theirs+=("$m")
    done
    printf '%-34s %12s %12s\n' "$frames frames at 30 fps" "$(median "${ours[@]}")" "$(median "${theirs[@]}")"
  done
  exit 0
fi

# Prints the instructions the command executed, all threads together, in units of 10^9.
instructions() { # COMMAND...
  local log=$work/callgrind.log
  ("$@") 2>"$log" >/dev/null
  sed -nE 's/.*Collected : ([0-9]+).*/\1/p' "$log" | awk '{ printf "%.3f", $1 / 1e9 }'
}

if [ "${WAVELARK_BENCH_WORK:-0}" = 1 ]; then
  counted="valgrind --tool=callgrind --callgrind-out-file=/dev/null"
  echo "x264 preset $preset; instructions (10^9), all threads, medians of ${WAVELARK_BENCH_RUNS:-3} runs"
  printf '%-30s %9s %9s %9s %8s %8s\n' export Wavelark ffmpeg encoder "W/ff" "W/enc"
  for row in 640x360:2 1920x1080:1; do
    size=${row%:*} seconds=${row#*:}
    case " $sizes " in *" $size "*) ;; *) continue ;; esac
    w=${size%x*} h=${size#*x}
    prepare "$w" "$h" "$seconds"
    for rate in $rates; do
      frames=$((seconds * source_rate))
      ours=() theirs=() floor=()
      for _ in $(seq "${WAVELARK_BENCH_RUNS:-3}"); do
        ours+=("$(instructions wavelark "$counted" "$w" "$h" "$rate" "$frames")")
        theirs+=("$(instructions ffmpeg_cli "$counted" "$w" "$h" "$rate" "$frames")")
        floor+=("$(instructions encoder_alone "$counted" "$w" "$h" "$rate" "$frames")")
      done
      a=$(median "${ours[@]}") b=$(median "${theirs[@]}") c=$(median "${floor[@]}")
      printf '%-30s %9s %9s %9s %8.3f %8.3f\n' "$seconds s $size at $rate fps" "$a" "$b" "$c" \
        "$(echo "$a / $b" | bc -l)" "$(echo "$a / $c" | bc -l)"
    done
  done
  exit 0
fi

echo "x264 preset $preset; medians of $runs interleaved rounds; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %9s %9s %9s %8s %8s %10s %10s %7s %7s' export Wavelark ffmpeg encoder "W/ff" "W/enc" "W MB" "ff MB" \
  "W cpu" "ff cpu"
if [ -n "$baseline" ]; then printf ' %9s %8s\n' baseline "W/base"; else echo; fi
for size in $sizes; do
  w=${size%x*} h=${size#*x}
  seconds=$(seconds_of "$h")
  frames=$((seconds * source_rate))
  prepare "$w" "$h" "$seconds"
  for pin in $pins; do
    taskset=""
    [ "$pin" = two ] && taskset="taskset -c 0,1"
    for rate in $rates; do
      ours=() theirs=() floor=() ours_mb=() theirs_mb=() earlier=() ours_cpu=() theirs_cpu=()
      for _ in $(seq "$runs"); do
        if [ -n "$baseline" ]; then
          take wavelark "$taskset" "$w" "$h" "$rate" "$frames" baseline
          earlier+=("$s")
        fi
        take wavelark "$taskset" "$w" "$h" "$rate" "$frames"
        ours+=("$s") ours_mb+=("$m") ours_cpu+=("$cpu")
        take ffmpeg_cli "$taskset" "$w" "$h" "$rate" "$frames"
        theirs+=("$s") theirs_mb+=("$m") theirs_cpu+=("$cpu")
        take encoder_alone "$taskset" "$w" "$h" "$rate" "$frames"
        floor+=("$s")
      done
      a=$(median "${ours[@]}") b=$(median "${theirs[@]}") c=$(median "${floor[@]}")
      printf '%-30s %9.3f %9.3f %9.3f %8.3f %8.3f %10s %10s %7.1f %7.1f' "$seconds s ${size} at $rate fps, $pin cores" \
        "$a" "$b" "$c" "$(echo "$a / $b" | bc -l)" "$(echo "$a / $c" | bc -l)" \
        "$(median "${ours_mb[@]}")" "$(median "${theirs_mb[@]}")" "$(median "${ours_cpu[@]}")" \
        "$(median "${theirs_cpu[@]}")"
      end_row "$a" "${earlier[@]}"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
