# Sourced by script tests. A missing fixture (shared test files, an installed soundfont, a JACK
# server) makes the script report a skip (status 77, ctest's SKIP_RETURN_CODE); when
# TAVIK_REQUIRE_FIXTURES is set (the full test run) it is a failure naming what is missing, so a
# machine that lost its fixtures cannot pass by skipping.
# In a sanitized build a sanitizer's report ends the program with status 86, which no program of
# ours uses: a check that expects status 1 (a refused file) cannot take such a failure for its own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=86"

fixtures_required() { [ -n "${TAVIK_REQUIRE_FIXTURES:-}" ] && [ "$TAVIK_REQUIRE_FIXTURES" != 0 ]; }

# skip REASON: the whole script cannot run.
skip() {
  if fixtures_required; then
    echo "FAIL: missing test fixture (TAVIK_REQUIRE_FIXTURES is set): $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# skip_part REASON: one part cannot run; the rest goes on, and `finish` reports the skip.
skipped_parts=""
skip_part() {
  if fixtures_required; then
    echo "FAIL: missing test fixture (TAVIK_REQUIRE_FIXTURES is set): $*" >&2
    exit 1
  fi
  echo "SKIP (part): $*"
  skipped_parts+="$*; "
}

# finish STATUS: exits with STATUS, or as skipped when it is 0 but a part did not run.
finish() {
  if [ "$1" = 0 ] && [ -n "$skipped_parts" ]; then
    echo "SKIP: not run: $skipped_parts"
    exit 77
  fi
  exit "$1"
}
