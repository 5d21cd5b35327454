#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and fuzzes each of them for the given number of
# seconds, all targets in parallel. New inputs go to build-fuzz/corpus/<target>/ (the seed corpus in
# tests/fuzz/corpus/ stays as committed); a crash, leak or hang leaves its input in
# build-fuzz/artifacts/<target>/ and its report in build-fuzz/logs/<target>.log.
#   scripts/fuzz.sh [seconds per target] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(number_from_text csv_reader command_line session)
fi
CC=clang CXX=clang++ cmake -B build-fuzz -DKORVA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
root=$(pwd)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t" build-fuzz/logs
  "build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/artifacts/$t/" "$root/build-fuzz/corpus/$t" "$root/tests/fuzz/corpus/$t" \
    >"build-fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/logs/$t.log" | awk '{print $2}')
  cov=$(grep -o 'cov: [0-9]*' "build-fuzz/logs/$t.log" | tail -1 | awk '{print $2}')
  printf '%-18s %-7s executions %-10s coverage %-6s corpus %s\n' "$t" "$result" "${runs:-?}" "${cov:-?}" \
    "$(ls "build-fuzz/corpus/$t" | wc -l)"
done
exit $status
