// Tests that need something from outside the build (the shared test files, an installed
// soundfont, a JACK server) skip when it is missing, so a bare `ctest` in a fresh clone works.
// The full test run sets TAVIK_REQUIRE_FIXTURES=1: there a missing fixture is a failure that
// names it, so a machine that lost its fixtures cannot pass by skipping.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavik::test {

inline bool FixturesRequired() {
  const char* v = std::getenv("TAVIK_REQUIRE_FIXTURES");
  return v && *v && std::string(v) != "0";
}

}  // namespace tavik::test

// Skips the test (or fails it under TAVIK_REQUIRE_FIXTURES) with the reason; returns from the
// calling function like GTEST_SKIP.
#define TAVIK_MISSING_FIXTURE(reason)                                                     \
  do {                                                                                    \
    if (::tavik::test::FixturesRequired())                                                \
      GTEST_FAIL() << "missing test fixture (TAVIK_REQUIRE_FIXTURES is set): " << reason; \
    else                                                                                  \
      GTEST_SKIP() << reason;                                                             \
  } while (0)
