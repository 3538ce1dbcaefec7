#include "app/api_request.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/request_text.h"
#include "platform/calendar.h"
#include "render/api_answer.h"

namespace {

constexpr char path_info_entry[] = "PATH_INFO=";
constexpr char script_name_entry[] = "SCRIPT_NAME=";
constexpr char text_suffix[] = ".txt";
constexpr char quote_route[] = "/quote/";
constexpr char unknown_route[] =
    "unknown route: use /daily, /random or /quote/N, each also with .txt";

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

// How long a shared cache may keep the answer to api_request, in seconds,
// or no_store.
int64_t cache_lifetime() {
  switch (api_request.route) {
  case ApiRoute::daily:
    // Until the quote of the day changes.
    return seconds_to_midnight(daily_seconds);
  case ApiRoute::quote:
    return quote_max_age_seconds;
  default:
    return no_store;  // a new quote every time
  }
}

}  // namespace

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
  } else if (is_word(path, stem, "/random")) {
    request.route = ApiRoute::random;
  } else if (has_prefix(path, quote_route) &&
             is_number(path + quote_route_length, stem - quote_route_length)) {
    request.route = ApiRoute::quote;
    options.next_given = true;
    options.next_value = parse_next_value(path + quote_route_length);
  }
  request.plain_text = plain_text && request.route != ApiRoute::not_found;
}

void read_api_request(char** environment) {
  const char* path = "";
  const char* script = "";
  for (char** entry = environment; *entry; ++entry) {
    if (has_prefix(*entry, path_info_entry)) {
      path = *entry + sizeof path_info_entry - 1;
    } else if (has_prefix(*entry, script_name_entry)) {
      script = *entry + sizeof script_name_entry - 1;
    }
  }
  // Some servers (IIS by default) hand the whole request path as PATH_INFO;
  // RFC 3875 wants only the part behind the program's own address.
  size_t script_length = strlen(script);
  if (script_length > 0 && strncmp(path, script, script_length) == 0 &&
      (path[script_length] == '\0' || path[script_length] == '/')) {
    path += script_length;
  }
  read_api_path(path, api_request, request_options);
}

void refuse_unknown_route() {
  write_error_answer("404 Not Found", unknown_route);
  fflush(stdout);
  exit(1);
}

void write_api_answer(bool preformatted) {
  char date[date_size];
  bool dated = api_request.route == ApiRoute::daily;
  if (dated) {
    format_date(daily_seconds, date);
  }
  write_quote_answer(preformatted, api_request.plain_text, cache_lifetime(),
                     dated ? date : nullptr);
}
