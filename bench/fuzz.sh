#!/usr/bin/env bash
# Long fuzz runs by hand (not in CI): every fuzz target of tests/fuzz for SECONDS each (default
# 600), from its checked-in seed corpus when it has one, and a line per target with the
# executions and the coverage reached.
#   bench/fuzz.sh [SECONDS] [BUILD]     (BUILD defaults to build-fuzz; configured here if absent)
# New inputs go to a scratch folder, so the checked-in corpus stays as it is; crashes are kept
# as BUILD/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${2:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVIK_SANITIZE=address,undefined -DTAVIK_FUZZ=ON -DTAVIK_BENCH=OFF -DTAVIK_GUI=OFF >/dev/null
fi
fuzzers=()
for f in tests/fuzz/*_fuzz.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
cmake --build "$build" -j "$(nproc)" --target "${fuzzers[@]}"

printf '%-22s %12s %10s %8s %8s %8s\n' target executions exec/s cov ft corpus
status=0
for name in "${fuzzers[@]}"; do
  scratch=$(mktemp -d)
  args=("$scratch")
  [ -d "tests/fuzz/corpus/$name" ] && args+=("tests/fuzz/corpus/$name")
  log=$build/$name.long.log
  if ! "$build/$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "${args[@]}" >"$log" 2>&1; then
    echo "$name: FAILED, see $log and $build/$name-crash-*" >&2
    status=1
  fi
  # The last status line ("#N DONE cov: C ft: F corp: K/...") and the final statistics.
  last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -n 1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-22s %12s %10s %8s %8s %8s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "${corp:-?}"
  rm -rf "$scratch"
done
exit $status
