#!/usr/bin/env bash
# backlog_memory.sh [BUILD] [ROUNDS] : peak memory and speed of a 2160p export from a
# timeline faster than the encoder (backlog_memory_bench), under the Windows personality
# (no throttling) with the pump's bound at 300 and 1,500 frames, and without the bound
# at 100 and 200 frames (it grows by about a frame's 24 MiB for each frame the timeline
# gets ahead, so longer runs without it only need more memory); then both ways at 200
# frames for speed, and under the FFmpeg personality at 300 frames with and without the
# statistics the bound reads. Prints the quickest of ROUNDS runs (default 3) of each,
# with the highest peak.
# BUILD is the build folder (default: build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # run PERSONALITY BOUND FRAMES: seconds and CPU seconds of the quickest round, the highest peak
  local best= cpu= peak=0 line s m
  for ((r = 0; r < rounds; r++)); do
    line=$(/usr/bin/time -f "%U %S" -o "$work/cpu" "$build/bench/backlog_memory_bench" "$1" "$2" "$3" "$work/out.mp4")
    s=$(sed -E 's/.*: ([0-9.]+) s.*/\1/' <<<"$line")
    m=$(sed -E 's/.*peak ([0-9]+) MiB.*/\1/' <<<"$line")
    if [ -z "$best" ] || [ "$(echo "$s < $best" | bc)" = 1 ]; then
      best=$s cpu=$(awk '{ print $1 + $2 }' "$work/cpu")
    fi
    if [ "$m" -gt "$peak" ]; then peak=$m; fi
  done
  printf '%-8s %-8s %5d frames  %7.2f s  %7.1f cpu_s  %6.1f fps  peak %6d MiB\n' "$1" "$2" "$3" "$best" "$cpu" \
    "$(echo "$3 / $best" | bc -l)" "$peak"
}
run windows bound 300
run windows bound 1500
run windows unbound 100
run windows unbound 200
run windows bound 200
run ffmpeg bound 300
run ffmpeg unbound 300
