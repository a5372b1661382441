#!/usr/bin/env bash
# Everything the tests need on a fresh Debian 12 machine: packages, four builds (plain,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, libFuzzer), and every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export CTEST_OUTPUT_ON_FAILURE=1
jobs=$(nproc)

echo "== plain build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest -j "$jobs" --timeout 600)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=address,undefined \
  -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -j "$jobs" --timeout 900 -LE script)

echo "== ThreadSanitizer (concurrency tests)"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_SANITIZE=thread \
  -DTAVIK_BACKENDS=OFF -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --timeout 600 -L concurrency)

echo "== fuzz targets (short runs)"
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVIK_SANITIZE=address,undefined -DTAVIK_FUZZ=ON -DTAVIK_BACKENDS=OFF -DTAVIK_BENCH=OFF \
  -DTAVIK_GUI=OFF
for f in build-fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  corpus=tests/fuzz/corpus/$(basename "$f")
  args=()
  [ -d "$corpus" ] && args+=("$corpus")
  echo "-- $(basename "$f")"
  "$f" -max_total_time="${TAVIK_FUZZ_SECONDS:-20}" -print_final_stats=0 "${args[@]}" 2>&1 | tail -n 2
  test "${PIPESTATUS[0]}" = 0
done
echo "All test stages passed."
