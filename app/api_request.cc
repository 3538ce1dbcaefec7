#include "app/api_request.h"

#include <stdlib.h>
#include <string.h>

#include "app/request_text.h"
#include "platform/calendar.h"
#include "render/api_answer.h"
#include "render/atom_feed.h"
#include "render/decimal.h"
#include "render/json_quote.h"
#include "render/quote_line.h"
#include "run/output.h"
#include "run/report.h"
#include "select/selection.h"
#include "select/shuffle.h"
#include "store/collection.h"
#include "store/index_builder.h"
#include "store/quote_index.h"
#include "store/quote_text.h"

namespace {

constexpr char path_info_entry[] = "PATH_INFO=";
constexpr char script_name_entry[] = "SCRIPT_NAME=";
constexpr char method_entry[] = "REQUEST_METHOD=";
constexpr char query_entry[] = "QUERY_STRING=";
constexpr char asked_headers_entry[] = "HTTP_ACCESS_CONTROL_REQUEST_HEADERS=";
constexpr char if_none_match_entry[] = "HTTP_IF_NONE_MATCH=";
constexpr char text_suffix[] = ".txt";
constexpr char quote_route[] = "/quote/";
constexpr char dated_route[] = "/daily/";
constexpr char id_route[] = "/id/";
constexpr char unknown_route[] =
    "unknown route: use /daily, /daily/YYYY-MM-DD, /random, /quote/N or "
    "/id/HEX, each also with .txt, /daily.atom or /collections";
constexpr char bad_bound[] =
    "bad length bound: use minLength=N and maxLength=N, N a whole number, "
    "minLength no greater than maxLength";
constexpr char bad_text[] =
    "bad author or query: at most 200 bytes of UTF-8, percent-encoded";
constexpr char bad_limit[] = "bad limit: use limit=N, N from 1 to 50";
constexpr char min_length_name[] = "minLength=";
constexpr char max_length_name[] = "maxLength=";
constexpr char author_name[] = "author=";
constexpr char query_name[] = "query=";
constexpr char limit_name[] = "limit=";
constexpr char collection_name[] = "collection=";

// 16: the hexadecimal digits of a quote's id.
constexpr size_t id_digits = 16;

// Whether `length` bytes of `text` are exactly `word`.
bool is_word(const char* text, size_t length, const char* word) {
  return length == strlen(word) && memcmp(text, word, length) == 0;
}

// An optional sign, then one or more digits, and nothing else.
bool is_number(const char* text, size_t length) {
  size_t i = length > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == length) {
    return false;
  }
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
  }
  return true;
}

// How the answer to a request for `route` may be cached.
Caching route_caching(ApiRoute route) {
  switch (route) {
  case ApiRoute::daily:
    return Caching::until_midnight;  // until the quote of the day changes
  case ApiRoute::dated:
    return Caching::one_day;
  case ApiRoute::feed:
    return Caching::until_midnight;
  case ApiRoute::quote:
  case ApiRoute::id:
  case ApiRoute::collections:
    return Caching::one_quote;
  default:
    return Caching::none;  // a new quote every time
  }
}

// Reads one length bound's digits (up to the next "&" or the end): false
// unless they are one or more decimal digits. Beyond 32 bits it saturates.
bool read_bound(const char* text, int32_t& bound) {
  int64_t value = 0;
  const char* at = text;
  for (; *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + (*at - '0');
    if (value > INT32_MAX) {
      value = INT32_MAX;
    }
  }
  if (at == text || (*at != '\0' && *at != '&')) {
    return false;
  }
  bound = static_cast<int32_t>(value);
  return true;
}

// The value of a hexadecimal digit, lowercase or not, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads the 16 lowercase hexadecimal digits of an id from `length` bytes
// of `text`: false for anything else.
bool read_id(const char* text, size_t length, uint64_t& id) {
  if (length != id_digits) {
    return false;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    int digit = hex_value(text[i]);
    if (digit < 0 || (text[i] >= 'A' && text[i] <= 'F')) {
      return false;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  id = value;
  return true;
}

// Reads `limit`'s digits (up to the next "&" or the end): false unless
// they make a number from 1 to most_quotes.
bool read_limit(const char* text, int32_t& limit) {
  int32_t value = 0;
  if (!read_bound(text, value) || value < 1 || value > most_quotes) {
    return false;
  }
  limit = value;
  return true;
}

// Reads a collection's name (up to the next "&" or the end) into
// `options`: false unless it is one. An empty one names the main file.
// Taken as it stands, not percent-decoded: a name has nothing to encode.
bool read_collection(const char* text, RequestOptions& options) {
  size_t length = 0;
  while (text[length] != '\0' && text[length] != '&') {
    if (length + 1 >= collection_name_size) {
      return false;
    }
    ++length;
  }
  memcpy(options.collection, text, length);
  options.collection[length] = '\0';
  return length == 0 || is_collection_name(options.collection);
}

// What the query's parameters ask of the route in `request`: each route
// reads its own (the quote routes the collection, /random and /daily the
// length bounds, /random the texts and the limit) and passes every other
// one over, so that a cache-busting one does no harm. The first bad one
// makes the request bad.
void read_query(const char* query, ApiRequest& request,
                RequestOptions& options) {
  ApiRoute route = request.route;
  bool random = route == ApiRoute::random;
  bool bounded = random || route == ApiRoute::daily || route == ApiRoute::dated;
  bool in_collection = route != ApiRoute::collections;
  QuoteFilter& filter = options.filter;
  for (const char* at = query; *at != '\0';) {
    const char* bad = nullptr;
    if (bounded && has_prefix(at, min_length_name)) {
      bad = read_bound(at + sizeof min_length_name - 1, filter.min_length)
                ? nullptr
                : bad_bound;
    } else if (bounded && has_prefix(at, max_length_name)) {
      bad = read_bound(at + sizeof max_length_name - 1, filter.max_length)
                ? nullptr
                : bad_bound;
    } else if (random && has_prefix(at, author_name)) {
      bad = read_query_text(at + sizeof author_name - 1, filter.author)
                ? nullptr
                : bad_text;
    } else if (random && has_prefix(at, query_name)) {
      bad = read_query_text(at + sizeof query_name - 1, filter.query)
                ? nullptr
                : bad_text;
    } else if (random && has_prefix(at, limit_name)) {
      bad = read_limit(at + sizeof limit_name - 1, options.limit) ? nullptr
                                                                  : bad_limit;
    } else if (in_collection && has_prefix(at, collection_name)) {
      request.bad_collection =
          !read_collection(at + sizeof collection_name - 1, options);
    }
    if (bad) {
      request.bad_query = bad;
      return;
    }
    const char* next = strchr(at, '&');
    if (!next) {
      break;
    }
    at = next + 1;
  }
  if (filter.min_length > filter.max_length) {
    request.bad_query = bad_bound;
  }
}

// Where every answer's entity tag starts: a number for the answers' form,
// to be changed with it, so that a program that writes them otherwise
// gives other tags.
uint64_t answer_hash_start() { return 0x6469637430726E31u; }

// `hash` and `value` mixed into one word, for the tags of the feed and the
// list of collections.
uint64_t hash_value(uint64_t hash, int64_t value) {
  return mix64(hash ^ mix64(static_cast<uint64_t>(value)));
}

// A quote answer's tag: its line's id and the numbers in it, each spread
// by its own odd multiplier, then mixed once. Every quote answer takes one,
// so a few multiplications rather than a hash over their bytes.
uint64_t quote_answer_hash(uint64_t id, bool plain_text, int64_t day) {
  uint64_t numbers =
      static_cast<uint64_t>(current_quote) * 0x9E3779B97F4A7C15u ^
      static_cast<uint64_t>(quote_count) * 0xC2B2AE3D27D4EB4Fu ^
      static_cast<uint64_t>(day) * 0x165667B19E3779F9u ^
      (plain_text ? 0x27D4EB2F165667C5u : 0);
  return mix64(id ^ mix64(numbers ^ answer_hash_start()));
}

// Reads quote k, one the run has chosen and read before, again: through the
// index as it was found whole, so a read that proves it stale now means the
// file changed in the meantime, and ends the run rather than show a piece.
void read_picked_quote(int32_t k, bool& preformatted) {
  if (!read_quote(k, preformatted)) {
    fail("\n%s changed while it was indexed", quote_path);
  }
}

// Answers 304 when the request's If-None-Match list `if_none_match` (null:
// none) holds `entity_tag`: true when it did.
bool is_not_modified(const char* if_none_match, const char* entity_tag,
                     Caching caching, int64_t to_midnight) {
  if (!if_none_match || !entity_tag_matches(if_none_match, entity_tag)) {
    return false;
  }
  write_not_modified(entity_tag, caching, to_midnight);
  return true;
}

ApiMethod read_method(const char* method) {
  if (strcmp(method, "GET") == 0) {
    return ApiMethod::get;
  }
  if (strcmp(method, "HEAD") == 0) {
    return ApiMethod::head;
  }
  return strcmp(method, "OPTIONS") == 0 ? ApiMethod::options : ApiMethod::other;
}

}  // namespace

bool read_query_text(const char* text, char (&decoded)[filter_text_size]) {
  char bytes[filter_text_size];
  size_t length = 0;
  for (const char* at = text; *at != '\0' && *at != '&'; ++at) {
    int byte = static_cast<unsigned char>(*at);
    if (*at == '+') {
      byte = ' ';
    } else if (*at == '%') {
      int high = hex_value(at[1]);
      int low = high < 0 ? -1 : hex_value(at[2]);
      if (low < 0) {
        return false;
      }
      byte = high << 4 | low;
      at += 2;
    }
    // A NUL would end the text early.
    if (byte == 0 || length + 1 >= filter_text_size) {
      return false;
    }
    bytes[length++] = static_cast<char>(byte);
  }
  if (!is_utf8(bytes, length)) {
    return false;
  }
  memcpy(decoded, bytes, length);
  decoded[length] = '\0';
  return true;
}

void read_api_path(const char* path, ApiRequest& request,
                   RequestOptions& options) {
  request = ApiRequest{};
  if (path[0] == '\0' || strcmp(path, "/") == 0) {
    return;
  }
  size_t length = strlen(path);
  constexpr size_t suffix_length = sizeof text_suffix - 1;
  bool plain_text = length > suffix_length &&
                    strcmp(path + length - suffix_length, text_suffix) == 0;
  size_t stem = plain_text ? length - suffix_length : length;
  constexpr size_t quote_route_length = sizeof quote_route - 1;
  request.route = ApiRoute::not_found;
  if (is_word(path, stem, "/daily")) {
    request.route = ApiRoute::daily;
    options.daily_given = true;
  } else if (has_prefix(path, dated_route) &&
             stem == sizeof dated_route - 1 + date_size - 1) {
    char date[date_size];
    memcpy(date, path + sizeof dated_route - 1, date_size - 1);
    date[date_size - 1] = '\0';
    if (read_date(date, options.day_seconds)) {
      request.route = ApiRoute::dated;
      options.daily_given = true;
      options.day_given = true;
    }
  } else if (is_word(path, stem, "/random")) {
    request.route = ApiRoute::random;
  } else if (is_word(path, stem, "/collections")) {
    request.route = ApiRoute::collections;
  } else if (!plain_text && is_word(path, stem, "/daily.atom")) {
    request.route = ApiRoute::feed;
    options.daily_given = true;
  } else if (has_prefix(path, id_route) &&
             read_id(path + sizeof id_route - 1, stem - (sizeof id_route - 1),
                     options.quote_id)) {
    request.route = ApiRoute::id;
    options.id_given = true;
  } else if (has_prefix(path, quote_route) &&
             is_number(path + quote_route_length, stem - quote_route_length)) {
    request.route = ApiRoute::quote;
    options.next_given = true;
    options.next_value = parse_next_value(path + quote_route_length);
  }
  request.plain_text = plain_text && request.route != ApiRoute::not_found;
}

void read_api_request(char** environment, ApiRequest& request) {
  const char* path = "";
  const char* script = "";
  const char* method = "GET";
  const char* query = "";
  const char* asked_headers = nullptr;
  const char* if_none_match = nullptr;
  // One look at each entry's first letter: a run reads every variable of
  // its environment.
  for (char** entry = environment; *entry; ++entry) {
    const char* text = *entry;
    switch (text[0]) {
    case 'P':
      read_entry(text, path_info_entry, path);
      break;
    case 'S':
      read_entry(text, script_name_entry, script);
      break;
    case 'R':
      read_entry(text, method_entry, method);
      break;
    case 'Q':
      read_entry(text, query_entry, query);
      break;
    case 'H':
      read_entry(text, asked_headers_entry, asked_headers);
      read_entry(text, if_none_match_entry, if_none_match);
      break;
    default:
      break;
    }
  }
  // Some servers (IIS by default) hand the whole request path as PATH_INFO;
  // RFC 3875 wants only the part behind the program's own address.
  size_t script_length = strlen(script);
  if (script_length > 0 && strncmp(path, script, script_length) == 0 &&
      (path[script_length] == '\0' || path[script_length] == '/')) {
    path += script_length;
  }
  read_api_path(path, request, request_options);
  request.asked_headers = asked_headers;
  request.if_none_match = if_none_match;
  request.method = read_method(method);
  // The page reads its own query (app/request_text).
  bool api_route =
      request.route != ApiRoute::none && request.route != ApiRoute::not_found;
  if (api_route && query[0] != '\0') {
    read_query(query, request, request_options);
  }
}

void answer_without_quote(const ApiRequest& request) {
  ApiMethod method = request.method;
  if (method == ApiMethod::options) {
    write_preflight_answer(request.asked_headers);
  } else if (method == ApiMethod::other) {
    write_method_refusal();
  } else if (request.route == ApiRoute::not_found) {
    write_error_answer("Status: 404 Not Found\n", unknown_route,
                       Caching::not_found);
  } else if (request.bad_query) {
    write_error_answer("Status: 400 Bad Request\n", request.bad_query,
                       Caching::none);
  } else if (request.bad_collection) {
    write_error_answer("Status: 404 Not Found\n", "no such collection",
                       Caching::not_found);
  } else {
    return;
  }
  put_flush();
  exit(1);
}

void refuse_unfitting_length() {
  write_error_answer("Status: 404 Not Found\n", "no quote fits", Caching::none);
  put_flush();
  exit(1);
}

void refuse_missing(const char* message) {
  write_error_answer("Status: 404 Not Found\n", message, Caching::not_found);
  put_flush();
  exit(1);
}

bool entity_tag_matches(const char* list, const char* entity_tag) {
  size_t tag_length = strlen(entity_tag);
  for (const char* at = list;;) {
    while (*at == ' ' || *at == '\t' || *at == ',') {
      ++at;
    }
    if (*at == '*') {
      return true;
    }
    if (at[0] == 'W' && at[1] == '/') {
      at += 2;
    }
    const char* end = *at == '"' ? strchr(at + 1, '"') : nullptr;
    if (!end) {
      return false;  // the end, or not a list of tags
    }
    size_t length = static_cast<size_t>(end + 1 - at);
    if (length == tag_length && memcmp(at, entity_tag, length) == 0) {
      return true;
    }
    at = end + 1;
  }
}

void write_api_answer(const ApiRequest& request, bool preformatted) {
  char date[date_size];
  bool dated =
      request.route == ApiRoute::daily || request.route == ApiRoute::dated;
  if (dated) {
    format_date(daily_seconds, date);
  }
  Caching caching = route_caching(request.route);
  int64_t to_midnight = dated ? seconds_to_midnight(daily_seconds) : 0;
  char tag[entity_tag_size];
  const char* entity_tag = nullptr;
  // What the answer's bytes are made of, beside the line itself: its form,
  // the numbers in it and its day.
  uint64_t id = quote_id(preformatted);
  if (caching != Caching::none) {
    format_entity_tag(quote_answer_hash(id, request.plain_text,
                                        dated ? day_number(daily_seconds) : -1),
                      tag);
    entity_tag = tag;
    if (is_not_modified(request.if_none_match, tag, caching, to_midnight)) {
      return;
    }
  }
  write_quote_answer(preformatted, request.plain_text, caching, to_midnight,
                     dated ? date : nullptr, id, entity_tag);
}

void write_api_list_answer(const ApiRequest& request) {
  bool preformatted = false;
  if (request.plain_text) {
    // One character set for all: UTF-8 when every line is.
    bool utf8 = true;
    for (int32_t i = 0; i < picked_count && utf8; ++i) {
      read_picked_quote(picked_quotes[i], preformatted);
      utf8 = is_utf8(line_buffer, strlen(line_buffer));
    }
    write_answer_headers(
        utf8 ? BodyType::utf8_text : BodyType::windows_1252_text, nullptr,
        Caching::none, 0);
  } else {
    write_answer_headers(BodyType::json, nullptr, Caching::none, 0);
  }
  if (headers_only) {
    return;
  }
  if (!request.plain_text) {
    put_char('[');
  }
  for (int32_t i = 0; i < picked_count; ++i) {
    current_quote = picked_quotes[i];
    read_picked_quote(current_quote, preformatted);
    if (request.plain_text) {
      write_quote(preformatted, OutputForm::console);
      continue;
    }
    if (i > 0) {
      put_text(", ");
    }
    write_quote_object(preformatted, quote_id(preformatted), nullptr);
  }
  if (!request.plain_text) {
    put_text("]\n");
  }
}

bool write_feed_answer(const ApiRequest& request) {
  // 7: today and the six days before.
  constexpr int64_t feed_days = 7;
  int64_t today = day_number(daily_seconds);
  const char* collection = request_options.collection;
  uint32_t salt = collection_salt(collection);
  uint64_t hash = fnv1a(answer_hash_start(), "feed", 4);
  hash = fnv1a(hash, collection, strlen(collection) + 1);
  hash = hash_value(hash, today);
  bool preformatted = false;
  for (int64_t day = today; day > today - feed_days; --day) {
    if (!read_quote(daily_quote(day, quote_count, salt), preformatted)) {
      return false;
    }
    hash = hash_value(hash, static_cast<int64_t>(quote_id(preformatted)));
  }
  char tag[entity_tag_size];
  format_entity_tag(hash, tag);
  int64_t to_midnight = seconds_to_midnight(daily_seconds);
  if (is_not_modified(request.if_none_match, tag, Caching::until_midnight,
                      to_midnight)) {
    return true;
  }
  write_answer_headers(BodyType::atom, tag, Caching::until_midnight,
                       to_midnight);
  if (headers_only) {
    return true;
  }
  char date[date_size];
  format_date(today * seconds_per_day, date);
  write_feed_head(collection, date);
  for (int64_t day = today; day > today - feed_days; --day) {
    read_picked_quote(daily_quote(day, quote_count, salt), preformatted);
    format_date(day * seconds_per_day, date);
    write_feed_entry(preformatted, collection, date);
  }
  write_feed_tail();
  return true;
}

void write_collections_answer(const ApiRequest& request) {
  char names[most_collections][collection_name_size];
  int32_t counts[most_collections];
  int32_t listed = list_collections(names);
  // A name whose file cannot be opened as a quote file is left out.
  int32_t kept = 0;
  uint64_t hash = fnv1a(answer_hash_start(), "collections", 11);
  hash = hash_value(hash, request.plain_text);
  for (int32_t i = 0; i < listed; ++i) {
    if (!open_collection(names[i])) {
      continue;
    }
    refresh_index();
    close_index();
    counts[kept] = quote_count;
    memmove(names[kept], names[i], collection_name_size);
    hash = fnv1a(hash, names[kept], strlen(names[kept]) + 1);
    hash = hash_value(hash, quote_count);
    ++kept;
  }
  text_close(quote_file);
  char tag[entity_tag_size];
  format_entity_tag(hash, tag);
  if (is_not_modified(request.if_none_match, tag, Caching::one_quote, 0)) {
    return;
  }
  write_answer_headers(
      request.plain_text ? BodyType::utf8_text : BodyType::json, tag,
      Caching::one_quote, 0);
  if (headers_only) {
    return;
  }
  if (!request.plain_text) {
    put_text("{\"collections\": [");
  }
  for (int32_t i = 0; i < kept; ++i) {
    if (request.plain_text) {
      put_text(names[i]);
      put_char(' ');
      write_decimal(counts[i]);
      put_char('\n');
      continue;
    }
    put_text(i > 0 ? ", {\"name\": \"" : "{\"name\": \"");
    put_text(names[i]);
    put_text("\", \"count\": ");
    write_decimal(counts[i]);
    put_char('}');
  }
  if (!request.plain_text) {
    put_text("]}\n");
  }
}
