// The sanitized build (the asan preset) must end a run that the sanitizers
// report on with status 99, never with 1 (the status of a shown quote) or 0
// (a rebuild), so that a report can never pass as a normal run. The asan
// test preset sets ASAN_OPTIONS and UBSAN_OPTIONS for that, and the
// end-to-end runs hand both on to the program; in any other build these
// tests are skipped.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Volatile, so that no compiler sees the faults coming.
volatile int past_the_end = 2;
volatile int largest = INT_MAX;

TEST(Sanitizers, AReportEndsTheRunWithStatus99) {
  if (!sanitized) {
    GTEST_SKIP() << "not a sanitized build (the asan preset)";
  }
  EXPECT_EXIT(
      {
        int* values = new int[2]();
        int value = values[past_the_end];
        delete[] values;
        exit(value == 7 ? 0 : 1);
      },
      testing::ExitedWithCode(99), "heap-buffer-overflow|insufficient space");
  EXPECT_EXIT(
      {
        int sum = largest + 1;
        exit(sum == 7 ? 0 : 1);
      },
      testing::ExitedWithCode(99), "signed integer overflow");
}

}  // namespace
