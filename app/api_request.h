#pragma once
// The quote API's request: the route in the request's path (PATH_INFO,
// RFC 3875), and what each route's answer carries. The page never reads the
// path.

#include <stdint.h>

#include "run/state.h"

// Reads the route of `path` (PATH_INFO's value) into `request`, and what it
// asks of the selection into `options`: the number of /quote/N as written
// (clamped when chosen), or the quote of the day. An empty path or "/"
// alone leaves the route none: the page answers.
void read_api_path(const char* path, ApiRequest& request,
                   RequestOptions& options);

// Reads PATH_INFO from `environment` into api_request and request_options,
// with the method, /random's length bounds from the query, and what a
// preflight asks to send. A server that puts the program's own address in
// front of the path (SCRIPT_NAME) has it taken off.
void read_api_request(char** environment);

// Answers a request that needs no quote and ends the run: a CORS preflight
// (OPTIONS), a method other than GET and HEAD (405), a route the API does
// not know (404) or bad length bounds (400). Returns for the others.
void answer_without_quote();

// Answers that no quote fits the length bounds (404) and ends the run.
[[noreturn]] void refuse_unfitting_length();

// Writes api_request's answer for the quote read into line_buffer (see
// read_quote_text): JSON, or the console's text for ".txt". Reads
// current_quote, quote_count, last_quote and, for /daily, daily_seconds.
void write_api_answer(bool preformatted);
