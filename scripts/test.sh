#!/usr/bin/env bash
# Builds korva in the normal, the sanitizer and a release configuration (clang) and runs every test in
# each: warnings are errors in all three, so GCC and clang at every optimisation level build clean.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
for preset in default debug-asan release-clang; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# Fuzz smoke run: replays the inputs of fixed crashes, then fuzzes every target for a short while
# (KORVA_FUZZ_SMOKE_SECONDS each, all in parallel). Needs clang; skipped with a note when it is missing.
echo "== fuzz smoke =="
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -B build-fuzz -DKORVA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCH=OFF \
    -DKORVA_FUZZ_SMOKE_SECONDS="${KORVA_FUZZ_SMOKE_SECONDS:-20}" >/dev/null
  cmake --build build-fuzz -j "$jobs"
  ctest --test-dir build-fuzz -j "$jobs" --output-on-failure
else
  echo "clang++ not found: the fuzz smoke run is skipped"
fi
bash scripts/check_format.sh
bash scripts/check_layout.sh
