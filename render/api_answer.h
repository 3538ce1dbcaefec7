#pragma once
// The quote API's answers as a CGI program writes them: the header lines a
// widget on another site and a shared cache need, then the quote as JSON or
// as the console's text, or an error as JSON. With headers_only (a HEAD
// request) the body is left out.

#include <stddef.h>
#include <stdint.h>

// How long who may keep an answer; the exact Cache-Control text is here.
enum class Caching {
  none,            // no-store: a new quote every time, or an error
  until_midnight,  // /daily: shared caches to the next 00:00 UTC
  one_quote,       // /quote/N: five minutes
  one_day,         // /daily/YYYY-MM-DD: a day
  not_found,       // an unknown route: a minute
};

// What an answer's body is, for its Content-Type.
enum class BodyType { json, utf8_text, windows_1252_text, atom };

// 19: an entity tag, 16 hexadecimal digits in quotes, and the terminator.
constexpr size_t entity_tag_size = 19;

// Writes `hash` as a strong entity tag ("16 hex digits") into `tag`.
void format_entity_tag(uint64_t hash, char (&tag)[entity_tag_size]);

// Writes the header lines of a 200 answer and the empty line that ends
// them: its type, anyone's permission to read it, its entity tag unless
// null, and `caching` (until_midnight: `to_midnight` seconds).
void write_answer_headers(BodyType type, const char* entity_tag,
                          Caching caching, int64_t to_midnight);

// Writes a 304 answer: the entity tag and caching the 200 would carry,
// no body.
void write_not_modified(const char* entity_tag, Caching caching,
                        int64_t to_midnight);

// Writes the quote read into line_buffer (read_quote_text) as the API's
// JSON object, without a line end: its id `id` (quote_id), dated when
// `date` is not null. Reads current_quote, quote_count and last_quote.
void write_quote_object(bool preformatted, uint64_t id, const char* date);

// Writes the answer for the quote read into line_buffer: the headers
// (write_answer_headers), then the JSON object (with `id`) and a line end,
// or the console's text when `plain_text`.
void write_quote_answer(bool preformatted, bool plain_text, Caching caching,
                        int64_t to_midnight, const char* date, uint64_t id,
                        const char* entity_tag);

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
