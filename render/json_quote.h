#pragma once
// A quote line as JSON for the API: its markup read into lines and an
// author, its bytes made UTF-8 (Windows-1252 when they are not UTF-8
// already), and everything JSON requires escaped.

#include <stddef.h>
#include <stdint.h>

// Writes `length` bytes of `text` as the characters of a JSON string
// (without the quotes): escaped, and read as Windows-1252 unless `utf8`.
void write_json_characters(const char* text, size_t length, bool utf8);

// Writes the members "lines", "author", "preformatted" and "length" for
// the quote `text` (the line as the file holds it, a leading backtick already
// gone): a caret starts a new line, a backtick before a caret shows the caret,
// the first space-backtick-space starts the author, and "--" becomes U+2014.
// The text is read as UTF-8 when it is well-formed, else as Windows-1252.
void write_quote_members(const char* text, bool preformatted);
