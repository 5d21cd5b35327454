#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and fuzzes each of them for the given number of
# seconds, all targets in parallel. New inputs go to build-fuzz/corpus/<target>/ (the seed corpus in
# tests/fuzz/corpus/ stays as committed); a crash, leak or hang leaves its input in
# build-fuzz/artifacts/<target>/ and its report in build-fuzz/logs/<target>.log.
#   scripts/fuzz.sh [seconds per target] [target ...]
# KORVA_JOBS limits the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(number_from_text csv_reader csv_parallel command_line session readstat_reader labels_file renderers)
fi
# Inputs as long as a realistic data file for the file readers (libFuzzer's default is the longest seed,
# at least 4096 bytes).
max_len() {
  case "$1" in
    csv_reader | csv_parallel | readstat_reader) echo 65536 ;;
    labels_file) echo 16384 ;;
    *) echo 4096 ;;
  esac
}
CC=clang CXX=clang++ cmake -B build-fuzz -DKORVA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${KORVA_JOBS:-$(nproc)}"
root=$(pwd)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t" build-fuzz/logs
  "build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/artifacts/$t/" "$root/build-fuzz/corpus/$t" "$root/tests/fuzz/corpus/$t" \
    >"build-fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  log=build-fuzz/logs/$t.log
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{print $2}')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  corp=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  printf '%-16s %-6s executions %-10s exec/s %-6s cov %-6s ft %-6s corpus %-6s artifacts %s\n' "$t" \
    "$result" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
    "$(find "build-fuzz/artifacts/$t" -type f | wc -l)"
done
exit $status
