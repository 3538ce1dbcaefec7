/*
 * Checks format_decimal, which fills a caller's buffer and returns the text, and write_decimal,
 * which prints to standard output, against snprintf's %lld for values from zero through both
 * 64-bit limits.
 */
#include "render/decimal.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "test_support.h"

namespace {

// Each number as printf writes it: the bytes the writers replaced it in.
TEST(Decimal, WritesWhatPrintfWrites) {
  const int64_t values[] = {0,          7,         9,         10,
                            -1,         -10,       99999,     100000,
                            INT32_MAX,  INT32_MIN, INT64_MAX, INT64_MIN,
                            1000000007, -999999999};
  for (int64_t value : values) {
    char expected[32];
    snprintf(expected, sizeof expected, "%lld", static_cast<long long>(value));
    // The buffer must hold INT64_MIN's twenty characters and a terminator, since that value is
    // written into it.
    char digits[decimal_size];
    EXPECT_STREQ(format_decimal(value, digits), expected);
    EXPECT_EQ(test::capture_stdout([value] { write_decimal(value); }),
              std::string(expected));
  }
}

}  // namespace
