#!/usr/bin/env bash
# target_size_sweep.sh [BUILD [BASELINE]] : how close target-size mode comes to the size
# asked, under each personality of the stand-in writer. Exports the built-in timeline at a few picture
# sizes and lengths with UseTargetSize=1, once with the FFmpeg personality (an average
# bitrate over the whole file, held close, no filler) and once as Windows' in-box encoder
# runs (an average bitrate with no buffer, no B-frames, CAVLC), and prints the size asked,
# the size reached, the one over the other and the CPU time.
# BUILD is the build folder (default: build/linux); BASELINE, another build whose exports
# run each job just before BUILD's, in the same round; WAVELARK_PERSONALITIES the
# personalities to run (default: "ffmpeg windows").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=(${2:+"$2"} "${1:-$root/build/linux}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each build's plug-in from a folder of its own, where its settings file is kept.
for k in "${!builds[@]}"; do
  mkdir "$work/$k"
  cp "${builds[$k]}/plugin/Wavelark.so" "$work/$k/"
done
# A grainy 720p picture, as a camera gives, at the longest length (near lossless, so the
# export sees the grain); the built-in timeline is so easy that libx264 reaches its finest
# quantizer below most sizes asked.
ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=30,noise=alls=12:allf=t+u" -t 60 \
  -c:v libx264 -preset ultrafast -crf 4 -pix_fmt yuv444p -y "$work/grain.mkv"
printf '%-8s %-11s %-10s %-8s %4s  %8s  %10s  %7s  %6s\n' build personality picture content s "asked MB" \
  "reached MB" reached cpu_s
for personality in ${WAVELARK_PERSONALITIES:-ffmpeg windows}; do
  for job in "1280x720 10 4" "1920x1080 30 20" "1920x1080 60 30" "3840x2160 10 40" \
    "1280x720 2 2 grain" "1280x720 3 3 grain" "1280x720 5 4 grain" "1280x720 10 8 grain" \
    "1280x720 30 20 grain" "1280x720 60 30 grain"; do
    read -r size seconds megabytes content <<<"$job"
    if [ "${content:-}" = grain ]; then
      source=(--input "$work/grain.mkv" --length "$seconds")
    else
      content=builtin source=(--size "$size" --seconds "$seconds")
    fi
    for k in "${!builds[@]}"; do
      name=$([ "$k" -eq $((${#builds[@]} - 1)) ] && echo build || echo baseline)
      WAVELARK_PLATFORM=$personality /usr/bin/time -f "%U %S" -o "$work/cpu" "${builds[$k]}/plugin/wavelark-export" \
        --plugin "$work/$k/Wavelark.so" -y -o "$work/sized.mp4" "${source[@]}" \
        --set UseTargetSize=1 --set TargetSizeMB="$megabytes" >/dev/null 2>&1
      bytes=$(stat -c %s "$work/sized.mp4")
      printf '%-8s %-11s %-10s %-8s %4d  %8d  %10.2f  %6.1f%%  %6.1f\n' "$name" "$personality" "$size" "$content" \
        "$seconds" "$megabytes" "$(echo "$bytes / 1048576" | bc -l)" \
        "$(echo "100 * $bytes / ($megabytes * 1048576)" | bc -l)" "$(awk '{print $1 + $2}' "$work/cpu")"
    done
  done
done
