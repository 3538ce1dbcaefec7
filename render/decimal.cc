/*
 * Turns a signed 64-bit number into decimal text, filled backward from the end of a caller's
 * buffer, and writes it to the gathered output.
 */
#include "render/decimal.h"

#include "run/output.h"

const char* format_decimal(int64_t value, char (&digits)[decimal_size]) {
  char* at = digits + decimal_size - 1;
  *at = '\0';
  // Negated in unsigned arithmetic, so INT64_MIN becomes 2^63 without signed overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  // A do-while, so zero still writes one digit "0".
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) {
    *--at = '-';
  }
  return at;
}

void write_decimal(int64_t value) {
  char digits[decimal_size];
  put_text(format_decimal(value, digits));
}
