// The calendar arithmetic shared by every platform: days and dates, and
// Windows file times as seconds since 1970, here where every platform's
// tests can reach them.

#include "platform/calendar.h"

#include "platform/platform.h"

namespace {

constexpr uint64_t file_time_units_per_second = 10000000;
// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap years.
constexpr int64_t seconds_from_1601_to_1970 = 11644473600;

// Fills `count` characters at `at` with the last digits of `value`, zeros
// in front.
void fill_digits(char* at, int64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Days from 1970-01-01 to the proleptic Gregorian date: the inverse of
// format_date's arithmetic, in the same eras.
int64_t days_from_date(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The number written by `count` digits at `text`, or -1.
int64_t read_digits(const char* text, int count) {
  int64_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

int64_t day_number(int64_t seconds) {
  int64_t days = seconds / seconds_per_day;
  return seconds % seconds_per_day < 0 ? days - 1 : days;
}

bool read_date(const char* text, int64_t& seconds) {
  // Each check stops at a NUL, so a short text is never read past its end.
  int64_t year = read_digits(text, 4);
  if (year < 1970 || text[4] != '-') {
    return false;
  }
  int64_t month = read_digits(text + 5, 2);
  if (month < 1 || month > 12 || text[7] != '-') {
    return false;
  }
  int64_t day = read_digits(text + 8, 2);
  if (day < 1 || text[10] != '\0') {
    return false;
  }
  constexpr int days_in_month[12] = {31, 28, 31, 30, 31, 30,
                                     31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  int64_t last = days_in_month[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) {
    return false;
  }
  seconds = days_from_date(year, month, day) * seconds_per_day;
  return true;
}

int64_t seconds_to_midnight(int64_t now) {
  return (day_number(now) + 1) * seconds_per_day - now;
}

void format_date(int64_t now, char (&date)[date_size]) {
  // Days to a proleptic Gregorian date, in eras of 400 years from 0000-03-01
  // so that the leap day ends each year of the era.
  int64_t z = day_number(now) + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                         day_of_era / 146096) /
                        365;
  int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t shifted_month = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  // Years beyond four digits do not fit; the clock would have to be absurd.
  if (year < 0 || year > 9999) {
    year = 0;
  }
  fill_digits(date, year, 4);
  date[4] = '-';
  fill_digits(date + 5, month, 2);
  date[7] = '-';
  fill_digits(date + 8, day, 2);
  date[10] = '\0';
}

int64_t calendar_seconds_from_file_time(uint64_t file_time) {
  // Whole seconds first, as unsigned, so that the result rounds down before
  // 1970 too; the largest file time gives about 1.8e12 seconds, which fits.
  return static_cast<int64_t>(file_time / file_time_units_per_second) -
         seconds_from_1601_to_1970;
}
