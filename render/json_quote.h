#pragma once
// A quote line as JSON for the API: its markup read into lines and an
// author, its bytes made UTF-8 (Windows-1252 when they are not UTF-8
// already), and everything JSON requires escaped.

#include <stddef.h>
#include <stdint.h>

// Writes `length` bytes of `text` as the characters of a JSON string
// (without the quotes): escaped, and read as Windows-1252 unless `utf8`.
void write_json_characters(const char* text, size_t length, bool utf8);

// 21: a sign, the 19 digits of the largest 64-bit number, the terminator.
constexpr size_t decimal_size = 21;

// The decimal text of `value`, written from the end of `digits`: its start.
const char* format_decimal(int64_t value, char (&digits)[decimal_size]);

// Writes `value` in decimal to standard output: a printf per number would
// cost more than the rest of an answer.
void write_decimal(int64_t value);

// Writes the members "lines", "author", "preformatted" and "length" for
// the quote `text` (the line as the file holds it, a leading backtick already
// gone): a caret starts a new line, a backtick before a caret shows the caret,
// the first space-backtick-space starts the author, and "--" becomes U+2014.
// The text is read as UTF-8 when it is well-formed, else as Windows-1252.
void write_quote_members(const char* text, bool preformatted);
