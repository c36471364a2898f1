# Shared by the whole-export benches (sourced, not run): a measured run, a median, and
# the plug-in's bitrate.

# Runs a command (a function of the sourcing script that ends by exec'ing the program, so
# the job's pid is the program's); prints its wall seconds, its peak RssAnon in MB and its
# CPU seconds (user and system, all threads, as last sampled, at most 20 ms before its
# end), or "failed 0 0" when it did not exit with 0.
measure() { # COMMAND...
  local start end pid peak=0 anon ticks=0 now
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    anon=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    if [ -n "$anon" ] && [ "$anon" -gt "$peak" ]; then peak=$anon; fi
    now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || true)
    if [ -n "$now" ]; then ticks=$now; fi
    sleep 0.02
  done
  if ! wait "$pid"; then
    echo "failed 0 0"
    return
  fi
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $((peak / 1024)) $(echo "$ticks / $(getconf CLK_TCK)" | bc -l)"
}

# Sets s (wall seconds), m (MB) and cpu (CPU seconds) from a measured run; a run that failed
# ends the bench.
take() { # COMMAND...
  read -r s m cpu < <(measure "$@")
  [ "$s" != failed ] || { echo "failed: $*" >&2; exit 1; }
}

median() { # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'
}

# Ends a row: the earlier build's median seconds and this one / it when the earlier build
# ran (SECONDS is this build's median), else only the line's end.
end_row() { # SECONDS EARLIER_SECONDS...
  local ours=$1 earlier
  shift
  if [ $# -gt 0 ]; then
    earlier=$(median "$@")
    printf ' %9.3f %8.3f\n' "$earlier" "$(echo "$ours / $earlier" | bc -l)"
  else
    echo
  fi
}

# The plug-in's bitrate at its default quality 80: 8,000,000 x pixels / 1080p x fps/30 x 0.8^1.5.
bitrate() { # WIDTH HEIGHT FPS
  echo "8000000 * $1 * $2 / (1920 * 1080) * $3 / 30 * e(1.5 * l(0.8))" | bc -l | cut -d. -f1
}
