#pragma once
// A quote line as the quote file stores it: read from the file's position,
// and measured as its markup and character set make it (UTF-8 when it is
// well-formed, else Windows-1252), for the selection rules and the writers.

#include <stddef.h>
#include <stdint.h>

#include "run/state.h"

// The longest rest of a line read behind its first character. The builder
// takes lines of at most line_buffer_size - 2 characters, line feed
// included, so a preformatted line's rest behind its backtick is at most
// line_buffer_size - 3. An ordinary line goes behind a two-space indent:
// the indent, its first character and that rest fill line_buffer_size, and
// the buffer's one extra byte holds the terminator.
constexpr size_t preformatted_rest_limit = line_buffer_size - 3;
constexpr size_t ordinary_rest_limit = line_buffer_size - 3;

// The first character of the line at the quote file's position, or -1
// when none can be read there. A UTF-8 byte order mark at the very start of
// the file is passed over: it is no part of quote 0.
int read_first_character();

// Reads the rest of the line whose first character, `first`, was just read,
// as read_quote_text does. Returns whether it is preformatted.
bool read_quote_rest(int first);

// Reads the line at the quote file's position into line_buffer as a
// terminated text, cut at its line feed: a preformatted line without its
// backtick, an ordinary one behind the console's two-space indent. Returns
// whether it is preformatted. Ends the run when no character can be read
// there.
bool read_quote_text();

// Whether `length` bytes of `text` are well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF).
bool is_utf8(const char* text, size_t length);

// Whether `length` bytes of `text` are well-formed UTF-8, and how many bytes
// its sequences hold beyond their first (`extra`): ASCII text costs nothing
// more for the count.
bool is_utf8_counting(const char* text, size_t length, size_t& extra);

// A quote as its JSON reads it, from a text that line_buffer holds (at most
// line_buffer_size bytes): each byte becomes at most three (a Windows-1252
// byte in UTF-8; a dash's two bytes U+2014's three), the terminator one.
constexpr size_t quote_reading_size = 3 * (line_buffer_size + 1);

// A quote as the API's JSON reads it, in UTF-8: its lines joined by one
// space and terminated, then its author (the attribution's own lines joined
// by line feeds) and a terminator.
struct QuoteReading {
  char text[quote_reading_size];
  // Where the author starts in `text`; 0 when the quote has none.
  size_t author_at;
};

// Reads the quote `text` (the line, a leading backtick gone) into `reading`
// by the markup and character set rules of the API's "lines" and "author".
void read_quote_as_json(const char* text, QuoteReading& reading);

// The number of characters of the quote `text` (the line, a leading backtick
// gone) that the API's "lines" give, joined by one space: each code point
// counts one, the author none.
int32_t quote_length(const char* text);

// The code point of a Windows-1252 byte as browsers read it: the byte
// itself below 0x80 and from 0xA0; the five bytes of 0x80 .. 0x9F that name
// no character stand for the C1 control of the same number.
uint32_t windows_1252_code_point(unsigned char c);

// Writes the UTF-8 bytes of `code` (below U+10000) into `bytes`,
// terminated; returns their number.
size_t utf8_bytes(uint32_t code, char (&bytes)[4]);
