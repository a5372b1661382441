#!/usr/bin/env bash
# Everything the tests need on a fresh Debian 12 machine: packages, four builds (plain,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, libFuzzer), and every test.
# Ends with the wall time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_names=()
stage_times=()
stage_name=""
stage_start=$SECONDS
# stage NAME: ends the running stage (its time goes to the table) and starts NAME.
stage() {
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_times+=($((SECONDS - stage_start)))
  fi
  stage_name=$1
  stage_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}
stage_table() {
  local i
  echo
  printf '%-30s %8s\n' "stage" "time"
  for i in "${!stage_names[@]}"; do
    printf '%-30s %5d:%02d\n' "${stage_names[$i]}" $((stage_times[i] / 60)) $((stage_times[i] % 60))
  done
  printf '%-30s %5d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
summary=$(mktemp)
# On a failure the table shows how far the run got.
on_exit() {
  local status=$? failed=$stage_name
  rm -f "$summary"
  [ "$status" = 0 ] && return
  stage ""
  stage_table
  echo "FAILED in stage: $failed"
}
trap on_exit EXIT

stage "packages (scripts/deps.sh)"
scripts/deps.sh
stage "dependency check"
python3 scripts/check_deps.py
stage "format check (clang-format)"
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run --Werror

export CTEST_OUTPUT_ON_FAILURE=1
# A missing fixture (shared test files, an installed soundfont, a JACK server that cannot start)
# fails here with its reason instead of skipping; a bare `ctest` may still skip.
export TAVIK_REQUIRE_FIXTURES=1
# Golden files are compared, never rewritten, in a full run.
unset TAVIK_UPDATE_GOLDEN
jobs=$(nproc)
# Each run must find its tests: a renamed label or folder would otherwise run nothing and pass.
run_ctest() {  # build folder, ctest options...
  local dir=$1
  shift
  (cd "$dir" && ctest -j "$jobs" --no-tests=error "$@") | tee -a "$summary"
}

stage "plain build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "plain: all tests"
run_ctest build --timeout 600

# The sanitizer options (leak suppressions, stack traces) come with each test's environment.
stage "ASan+UBSan build"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=address,undefined \
  -DTAVIK_BENCH=OFF
stage "ASan+UBSan: unit tests"
run_ctest build-asan --timeout 900 -LE script
# The whole programs too (shut-down, signals, the tools' main), except the tests labelled
# `nosan` that cannot run under a sanitizer by their nature.
stage "ASan+UBSan: script tests"
run_ctest build-asan --timeout 900 -L script -LE nosan

stage "TSan build"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_SANITIZE=thread \
  -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target tavik_concurrency_tests tavik_backend_concurrency_tests
stage "TSan: concurrency tests"
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan --timeout 600 -L concurrency

stage "fuzz build"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVIK_SANITIZE=address,undefined -DTAVIK_FUZZ=ON -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF >/dev/null
fuzzers=()
for f in tests/fuzz/*_fuzz.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}"
stage "fuzz targets (short runs)"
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
stage ""
stage_table
echo "All test stages passed ($fuzzed fuzz targets ran clean)."
echo "tests: $(( total - skipped )) passed, 0 failed, $skipped skipped"
