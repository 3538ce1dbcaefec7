#pragma once
// The quote API: routes in the request's path (PATH_INFO, RFC 3875) answered
// as JSON or as plain text, with the headers that a widget on another site
// and a shared cache need. The page never reads the path.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "app/state.h"
#include "render/quote_line.h"

// 11: "YYYY-MM-DD" and its terminator.
constexpr size_t date_size = 11;

// The lifetime of an answer for one quote by number: long enough to spare
// the program, short enough that an edited quote file shows soon.
constexpr int64_t quote_max_age_seconds = 300;

// Reads the route of `path` (PATH_INFO's value) into `request`. An empty
// path or "/" alone leaves the route none: the page answers.
void read_api_path(const char* path, ApiRequest& request);

// Reads PATH_INFO from `environment` into api_request. A server that puts
// the program's own address in front (SCRIPT_NAME) has it taken off.
void read_api_request(char** environment);

// Seconds from `now` (seconds since 1970-01-01 00:00 UTC) to the next
// 00:00 UTC: 1 .. 86400.
int64_t seconds_to_midnight(int64_t now);

// The UTC day of `now` as "YYYY-MM-DD".
void format_date(int64_t now, char (&date)[date_size]);

// Answers api_request and ends the run: status 1 after a quote, as the page.
// A missing or stale index is rebuilt first, without a word about it.
[[noreturn]] void answer_api(int argc, char** argv, bool head_template_open);

// Writes the answer for the quote read into line_buffer: the headers, then
// JSON or the console's text. Reads current_quote, quote_count, last_quote
// and, for /daily, daily_seconds.
void write_api_answer(const QuoteLine& line);

// Writes an error answer with `status` ("404 Not Found") and `message`.
void write_api_error(const char* status, const char* message);

// fail() in an API run: a 500 answer whose message names each file by its
// bare name, never by its path on the server.
void write_api_failure(const char* format, va_list arguments);
