#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: the folders'
# includes against the layers they may use, the Linux build, the sanitizer build, the
# Windows build under Wine and its Wine suites again under Wine 10, the release packages,
# the fuzzers.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
broken=()
skipped=()

# run_preset NAME: configure, build, ctest; adds the counts ctest reports. Fails when the
# build does.
run_preset() {
  local preset=$1 log
  log=$(mktemp)
  echo "== $preset"
  if ! cmake --preset "$preset" >"$log" 2>&1 || ! cmake --build --preset "$preset" -j "$jobs" >>"$log" 2>&1; then
    tail -n 60 "$log"
    broken+=("$preset: build")
    rm -f "$log"
    return 1
  fi
  ctest --preset "$preset" 2>&1 | tee "$log"
  count_ctest "$log" "$preset"
  rm -f "$log"
}

# count_ctest LOG LABEL: adds the counts a ctest run reports in LOG.
count_ctest() {
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then
    broken+=("$2: no test result")
    return
  fi
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# on_two_cores PRESET REGEX: the tests that read input files once more, held to two cores
# as a smaller machine runs them: the decoder's and the fixtures' encoder's threads move
# with the core count, and so does where their packets and pictures fall.
on_two_cores() {
  local preset=$1 tests=$2 log
  log=$(mktemp)
  echo "== $preset on two cores"
  taskset -c "$(((jobs > 1)) && echo 0,1 || echo 0)" ctest --preset "$preset" -R "$tests" 2>&1 | tee "$log"
  count_ctest "$log" "$preset on two cores"
  rm -f "$log"
}

# check NAME SCRIPT: a check of the tree itself, counted as one test.
check() {
  echo "== $1"
  if bash "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

check layers scripts/check_layers.sh
check format scripts/check_format.sh

run_preset linux
on_two_cores linux '^(host_sources_test|input_file_export_test|cut_file_export_test|damaged_input_export_test|av_sync_test)$'
run_preset linux-asan
if run_preset windows; then
  [ -f build/windows/settings_window.png ] && echo "settings window under Wine: build/windows/settings_window.png"
  # The same build's Wine suites under Wine 10 from a Debian trixie root, made once and
  # then reused; skipped, with the reason, where the root cannot be made or run here.
  echo "== windows under Wine 10"
  log=$(mktemp)
  bash tests/wine/wine10_suites.sh build/windows 2>&1 | tee "$log"
  if [ "${PIPESTATUS[0]}" -eq 77 ]; then
    skipped+=("windows under Wine 10: $(sed -n 's/^skipped: //p' "$log" | tail -n 1)")
  else
    count_ctest "$log" "windows under Wine 10"
  fi
  rm -f "$log"
fi

# The release packages, built from the two presets above, checked and installed.
echo "== packages"
log=$(mktemp)
WAVELARK_JOBS=$jobs bash scripts/check_packages.sh 2>&1 | tee "$log"
line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
if [ -z "$line" ]; then
  broken+=("packages: no result")
else
  passed=$((passed + $(cut -d' ' -f1 <<<"$line")))
  failed=$((failed + $(cut -d' ' -f3 <<<"$line")))
fi
rm -f "$log"

echo "== linux-fuzz"
if cmake --preset linux-fuzz >/dev/null 2>&1 && cmake --build --preset linux-fuzz -j "$jobs" >/dev/null 2>&1; then
  if bash scripts/run_fuzzers.sh build/linux-fuzz "${WAVELARK_FUZZ_SECONDS:-60}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
else
  broken+=("linux-fuzz: build")
fi

for b in "${broken[@]}"; do echo "broken: $b"; done
for s in "${skipped[@]}"; do echo "skipped: $s"; done
echo "all presets: $passed passed, $failed failed, ${#skipped[@]} skipped"
[ "$failed" -eq 0 ] && [ ${#broken[@]} -eq 0 ]
