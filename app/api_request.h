#pragma once
// The quote API's request: the route in the request's path (PATH_INFO,
// RFC 3875), and what each route's answer carries. The page never reads the
// path.

#include <stdint.h>

#include "run/state.h"

// What the request's path (PATH_INFO) asked of the quote API. The page
// answers every request without a path; the API answers the others, and only
// in a CGI run. The number of /quote/N and the day of /daily/YYYY-MM-DD go
// into RequestOptions.
enum class ApiRoute {
  none,
  daily,
  dated,
  random,
  quote,
  id,           // /id/HEX: the quote of that id
  feed,         // /daily.atom: the last seven days' quotes as an Atom feed
  collections,  // /collections: the collections' names and sizes
  not_found
};

// GET and HEAD are answered, OPTIONS is a CORS preflight, others are
// refused.
enum class ApiMethod { get, head, options, other };

// The quote API's request as the run read it: the driver's own record (a
// local of main), handed to the stages that read it.
struct ApiRequest {
  ApiRoute route = ApiRoute::none;
  bool plain_text = false;  // ".txt": the quote as the console shows it
  ApiMethod method = ApiMethod::get;
  // Why the query cannot be answered (a 400), or null.
  const char* bad_query = nullptr;
  // What a preflight asks to send (Access-Control-Request-Headers), or null.
  const char* asked_headers = nullptr;
  // The entity tags a conditional request holds (If-None-Match), or null.
  const char* if_none_match = nullptr;
  // The query named a collection that cannot be one (a 404).
  bool bad_collection = false;
};

// Reads the route of `path` (PATH_INFO's value) into `request`, and what it
// asks of the selection into `options`: the number of /quote/N as written
// (clamped when chosen), or the quote of the day. An empty path or "/"
// alone leaves the route none: the page answers.
void read_api_path(const char* path, ApiRequest& request,
                   RequestOptions& options);

// Percent-decodes a query parameter's value, `text` up to the next "&" or
// its end ("+" a space), into `decoded`: false when an escape is not two
// hexadecimal digits, the value holds a NUL or more than 200 bytes, or is
// not well-formed UTF-8; `decoded` is then left as it was.
bool read_query_text(const char* text, char (&decoded)[filter_text_size]);

// Reads PATH_INFO from `environment` into `request` and request_options,
// with the method, /random's length bounds from the query, and what a
// preflight asks to send. A server that puts the program's own address in
// front of the path (SCRIPT_NAME) has it taken off.
void read_api_request(char** environment, ApiRequest& request);

// Answers a request that needs no quote and ends the run: a CORS preflight
// (OPTIONS), a method other than GET and HEAD (405), a route the API does
// not know (404) or bad length bounds (400). Returns for the others.
void answer_without_quote(const ApiRequest& request);

// Answers that no quote fits the filter (404) and ends the run.
[[noreturn]] void refuse_unfitting_length();

// Answers 404 with `message` ("no such collection", "no such quote") and
// ends the run.
[[noreturn]] void refuse_missing(const char* message);

// Whether the If-None-Match list `list` (RFC 9110: "*", or entity tags,
// weak or strong, separated by commas) matches the strong `entity_tag`, as
// the weak comparison that header asks for does.
bool entity_tag_matches(const char* list, const char* entity_tag);

// Writes `request`'s answer for the quote read into line_buffer (see
// read_quote_text): JSON, or the console's text for ".txt"; a 304 when the
// request's If-None-Match holds the answer's entity tag. Reads
// current_quote, quote_count, last_quote and, for /daily, daily_seconds.
void write_api_answer(const ApiRequest& request, bool preformatted);

// Writes the answer for the quotes in picked_quotes (/random?limit=N): a
// JSON list, or each quote as the console shows it for ".txt".
void write_api_list_answer(const ApiRequest& request);

// Writes the Atom feed of the quotes of daily_seconds's day and the six
// before it, in request_options.collection's own order. False, with nothing
// written, when a read proved the index stale and replaced it (read_quote):
// the count has changed, and the feed is to be made again.
bool write_feed_answer(const ApiRequest& request);

// Writes the list of the collections beside the quote file (quote_path)
// with their numbers of quotes: each one's index is opened, and rebuilt
// when missing or stale, as a request for it would.
void write_collections_answer(const ApiRequest& request);
