// The calendar arithmetic shared by every platform: Windows file times as
// seconds since 1970, here where every platform's tests can reach it.

#include "platform/platform.h"

namespace {

constexpr uint64_t file_time_units_per_second = 10000000;
// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap years.
constexpr int64_t seconds_from_1601_to_1970 = 11644473600;

}  // namespace

int64_t calendar_seconds_from_file_time(uint64_t file_time) {
  // Whole seconds first, as unsigned, so that the result rounds down before
  // 1970 too; the largest file time gives about 1.8e12 seconds, which fits.
  return static_cast<int64_t>(file_time / file_time_units_per_second) -
         seconds_from_1601_to_1970;
}
