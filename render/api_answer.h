#pragma once
// The quote API's answers as a CGI program writes them: the header lines a
// widget on another site and a shared cache need, then the quote as JSON or
// as the console's text, or an error as JSON. With headers_only (a HEAD
// request) the body is left out.

#include <stdint.h>

// How long who may keep an answer; the exact Cache-Control text is here.
enum class Caching {
  none,            // no-store: a new quote every time, or an error
  until_midnight,  // /daily: shared caches to the next 00:00 UTC
  one_quote,       // /quote/N: five minutes
  one_day,         // /daily/YYYY-MM-DD: a day
  not_found,       // an unknown route: a minute
};

// Writes the answer for the quote read into line_buffer (read_quote_text):
// the headers with `caching` (until_midnight: `to_midnight` seconds), then
// JSON, dated when `date` is not null, or the console's text when
// `plain_text`. Reads current_quote, quote_count and last_quote.
void write_quote_answer(bool preformatted, bool plain_text, Caching caching,
                        int64_t to_midnight, const char* date);

// Writes an error answer with `status`, a whole header line
// ("Status: 404 Not Found\n"), and `message`.
void write_error_answer(const char* status, const char* message,
                        Caching caching);

// Writes the 500 answer of a failure with `message` (the reporting unit's
// failure_answer in an API run).
void write_failure_answer(const char* message);

// Writes the 405 answer for a method other than GET, HEAD and OPTIONS.
void write_method_refusal();

// Writes the 204 answer to a CORS preflight, granting the headers it asked
// for (`asked_headers`, or null when it asked for none).
void write_preflight_answer(const char* asked_headers);
