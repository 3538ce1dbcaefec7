#pragma once
// The quote API's request: the route in the request's path (PATH_INFO,
// RFC 3875), and what each route's answer carries. The page never reads the
// path.

#include <stdint.h>

#include "app/state.h"

// The lifetime of an answer for one quote by number: long enough to spare
// the program, short enough that an edited quote file shows soon.
constexpr int64_t quote_max_age_seconds = 300;

// Reads the route of `path` (PATH_INFO's value) into `request`, and what it
// asks of the selection into `options`: the number of /quote/N as written
// (clamped when chosen), or the quote of the day. An empty path or "/"
// alone leaves the route none: the page answers.
void read_api_path(const char* path, ApiRequest& request,
                   RequestOptions& options);

// Reads PATH_INFO from `environment` into api_request and request_options.
// A server that puts the program's own address in front (SCRIPT_NAME) has
// it taken off.
void read_api_request(char** environment);

// Answers a route the API does not know with a 404 and ends the run.
[[noreturn]] void refuse_unknown_route();

// Writes api_request's answer for the quote read into line_buffer (see
// read_quote_text): JSON, or the console's text for ".txt". Reads
// current_quote, quote_count, last_quote and, for /daily, daily_seconds.
void write_api_answer(bool preformatted);
