#pragma once
// Calendar arithmetic on seconds since 1970-01-01 00:00 UTC: days, the
// seconds left in a day, and a day's date. The same on every platform.

#include <stddef.h>
#include <stdint.h>

constexpr int64_t seconds_per_day = 86400;

// 11: "YYYY-MM-DD" and its terminator.
constexpr size_t date_size = 11;

// Seconds from `now` to the next 00:00 UTC: 1 .. 86400.
int64_t seconds_to_midnight(int64_t now);

// The UTC day of `now` as "YYYY-MM-DD" (the proleptic Gregorian calendar).
// A year beyond four digits shows as 0000.
void format_date(int64_t now, char (&date)[date_size]);

// Reads `text` of exactly "YYYY-MM-DD", a day from 1970-01-01 to 9999-12-31,
// into `seconds` (that day's 00:00 UTC). False for any other text.
bool read_date(const char* text, int64_t& seconds);
