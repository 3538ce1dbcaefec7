#pragma once
// The quote API's answers as a CGI program writes them: the header lines a
// widget on another site and a shared cache need, then the quote as JSON or
// as the console's text, or an error as JSON.

#include <stdint.h>

// A lifetime for an answer that no cache may keep.
constexpr int64_t no_store = -1;

// Writes the answer for the quote read into line_buffer (read_quote_text):
// the headers with `lifetime` (seconds a shared cache may keep it, or
// no_store), then JSON, dated when `date` is not null, or the console's
// text when `plain_text`. Reads current_quote, quote_count and last_quote.
void write_quote_answer(bool preformatted, bool plain_text, int64_t lifetime,
                        const char* date);

// Writes an error answer with `status` ("404 Not Found") and `message`,
// which no cache may keep.
void write_error_answer(const char* status, const char* message);
