#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

// Windows file times (100 ns intervals since 1601) as seconds since 1970:
// exact across the ends of signed and unsigned 32-bit seconds, and rounded
// down, before 1970 as after it.
TEST(Calendar, FileTimeToSecondsSince1970) {
  const struct {
    const char* when;
    uint64_t file_time;
    int64_t seconds;
  } cases[] = {
      {"1601-01-01 00:00:00", 0, -11644473600},
      {"1969-12-31 23:59:59.9999999", 116444735999999999, -1},
      {"1970-01-01 00:00:00", 116444736000000000, 0},
      {"1970-01-01 00:00:00.9999999", 116444736009999999, 0},
      {"2026-12-12 16:00:00", 134415648000000000, 1797091200},
      {"2038-01-19 03:14:07", 137919572470000000, 2147483647},
      {"2038-01-19 03:14:07.9999999", 137919572479999999, 2147483647},
      {"2038-01-19 03:14:08", 137919572480000000, 2147483648},
      {"2106-02-07 06:28:15", 159394408950000000, 4294967295},
      {"2106-02-07 06:28:16", 159394408960000000, 4294967296},
      {"the largest file time, in the year 60056", UINT64_MAX, 1833029933770},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(calendar_seconds_from_file_time(c.file_time), c.seconds);
  }
}

// 2026-12-11 00:00:00 UTC.
constexpr int64_t day_start = 1796947200;

TEST(Calendar, SecondsToMidnightAndDate) {
  const struct {
    int64_t now;
    int64_t to_midnight;
    const char* date;
  } cases[] = {
      {day_start, 86400, "2026-12-11"},
      {day_start + 1, 86399, "2026-12-11"},
      {day_start + 12 * 3600 + 34 * 60 + 56, 41104, "2026-12-11"},
      {day_start + 86399, 1, "2026-12-11"},
      {day_start + 86400, 86400, "2026-12-12"},
      {0, 86400, "1970-01-01"},
      {-1, 1, "1969-12-31"},
      {951782400, 86400, "2000-02-29"},   // a leap day of a century
      {4107456000, 86400, "2100-02-28"},  // no leap day in 2100
      {4107542400, 86400, "2100-03-01"},
      {2147483647, 74753, "2038-01-19"},  // the 32-bit clock's last second
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.to_midnight, seconds_to_midnight(c.now)) << c.now;
    char date[date_size];
    format_date(c.now, date);
    EXPECT_STREQ(c.date, date) << c.now;
  }
}

// Dates of exactly "YYYY-MM-DD" from 1970-01-01 to 9999-12-31, and the
// second their day starts; every other text is refused. Each accepted date
// reads back through format_date.
TEST(Calendar, ReadsDates) {
  constexpr int64_t refused = -1;
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"1970-01-01", 0},
      {"2026-12-11", day_start},
      {"2000-02-29", 951782400},
      {"2024-02-29", 1709164800},
      {"2100-03-01", 4107542400},
      {"2038-01-19", 2147472000},
      {"9999-12-31", 253402214400},
      {"1969-12-31", refused},
      {"2100-02-29", refused},
      {"2025-02-29", refused},
      {"2026-04-31", refused},
      {"2026-00-10", refused},
      {"2026-13-10", refused},
      {"2026-12-00", refused},
      {"2026-12-32", refused},
      {"2026-1-13", refused},
      {"2026-12-1", refused},
      {"2026/12/13", refused},
      {"2026-12-13 ", refused},
      {"2026-12-13x", refused},
      {"+026-12-13", refused},
      {"20261213", refused},
      {"", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t seconds = refused;
    EXPECT_EQ(c.seconds != refused, read_date(c.text, seconds));
    EXPECT_EQ(c.seconds, seconds);
    if (c.seconds != refused) {
      char date[date_size];
      format_date(seconds, date);
      EXPECT_STREQ(c.text, date);
    }
  }
}

}  // namespace
