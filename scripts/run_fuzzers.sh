#!/usr/bin/env bash
# run_fuzzers.sh BUILD_DIR SECONDS: runs every libFuzzer target of the build side by
# side for SECONDS each, from its seed corpus in tests/fuzz/corpus/NAME.
set -uo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
pids=()
names=()
for fuzzer in "$build"/tests/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer" _fuzzer)
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus"
  [ -d "$root/tests/fuzz/corpus/$name" ] && cp -n "$root/tests/fuzz/corpus/$name"/* "$work/corpus/" 2>/dev/null
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "no fuzz targets built"; exit 1; }
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -E 'stat::number_of_executed_units' "$build/fuzz-work/${names[$i]}/log" | awk '{print $2}') runs, no finding"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -n 40 "$build/fuzz-work/${names[$i]}/log"
    status=1
  fi
done
exit $status
