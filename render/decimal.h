#pragma once
// Numbers written in decimal without the formatted-output machinery: a
// printf per number costs more than the rest of a page's footer or an API
// answer.

#include <stddef.h>
#include <stdint.h>

// 21: a sign, the 19 digits of the largest 64-bit number, the terminator.
constexpr size_t decimal_size = 21;

// The decimal text of `value`, written from the end of `digits`: its start.
const char* format_decimal(int64_t value, char (&digits)[decimal_size]);

// Writes `value` in decimal to standard output, as printf's "%d" would.
void write_decimal(int64_t value);
