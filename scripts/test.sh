#!/usr/bin/env bash
# Everything the tests need on a fresh Debian 12 machine: packages, four builds (plain,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, libFuzzer), and every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export CTEST_OUTPUT_ON_FAILURE=1
# A missing fixture (shared test files, an installed soundfont, a JACK server that cannot start)
# fails here with its reason instead of skipping; a bare `ctest` may still skip.
export TAVIK_REQUIRE_FIXTURES=1
# Golden files are compared, never rewritten, in a full run.
unset TAVIK_UPDATE_GOLDEN
jobs=$(nproc)

echo "== plain build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
summary=$(mktemp)
(cd build && ctest -j "$jobs" --timeout 600) | tee -a "$summary"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=address,undefined \
  -DTAVIK_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/../tests/lsan.supp ctest -j "$jobs" --timeout 900 -LE script) |
  tee -a "$summary"

echo "== ThreadSanitizer (concurrency tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_SANITIZE=thread \
  -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target tavik_concurrency_tests tavik_backend_concurrency_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --timeout 600 -L concurrency) |
  tee -a "$summary"

echo "== fuzz targets (short runs)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVIK_SANITIZE=address,undefined -DTAVIK_FUZZ=ON -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF >/dev/null
fuzzers=()
for f in tests/fuzz/*_fuzz.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}"
for name in "${fuzzers[@]}"; do
  corpus=tests/fuzz/corpus/$name
  args=()
  [ -d "$corpus" ] && args+=("$corpus")
  [ -f "tests/fuzz/$name.dict" ] && args+=("-dict=tests/fuzz/$name.dict")
  echo "-- $name"
  # New inputs go to a scratch folder so the checked-in corpus stays as it is.
  scratch=$(mktemp -d)
  "build-fuzz/$name" -max_total_time="${TAVIK_FUZZ_SECONDS:-20}" -print_final_stats=0 \
    -seed=1 -artifact_prefix="build-fuzz/$name-" "$scratch" "${args[@]}" >"build-fuzz/$name.log" 2>&1 || { tail -n 40 "build-fuzz/$name.log"; exit 1; }
  tail -n 1 "build-fuzz/$name.log"
  rm -rf "$scratch"
done
fuzzed=${#fuzzers[@]}
total=$(awk '/tests passed, 0 tests failed out of/ { n += $NF } END { print n + 0 }' "$summary")
# ctest lists skipped tests ("(Skipped)", status 77 of a script or GTEST_SKIP) under "did not run".
skipped=$(grep -c '(Skipped)$' "$summary" || true)
rm -f "$summary"
echo "All test stages passed ($fuzzed fuzz targets ran clean)."
echo "tests: $(( total - skipped )) passed, 0 failed, $skipped skipped"
