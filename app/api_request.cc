#include "app/api_request.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/request_text.h"
#include "platform/calendar.h"
#include "render/api_answer.h"
#include "store/quote_text.h"

namespace {

constexpr char path_info_entry[] = "PATH_INFO=";
constexpr char script_name_entry[] = "SCRIPT_NAME=";
constexpr char method_entry[] = "REQUEST_METHOD=";
constexpr char query_entry[] = "QUERY_STRING=";
constexpr char asked_headers_entry[] = "HTTP_ACCESS_CONTROL_REQUEST_HEADERS=";
constexpr char text_suffix[] = ".txt";
constexpr char quote_route[] = "/quote/";
constexpr char dated_route[] = "/daily/";
constexpr char unknown_route[] =
    "unknown route: use /daily, /daily/YYYY-MM-DD, /random or /quote/N, "
    "each also with .txt";
constexpr char bad_bound[] =
    "bad length bound: use minLength=N and maxLength=N, N a whole number, "
    "minLength no greater than maxLength";
constexpr char min_length_name[] = "minLength=";
constexpr char max_length_name[] = "maxLength=";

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

// How the answer to api_request may be cached.
Caching route_caching() {
  switch (api_request.route) {
  case ApiRoute::daily:
    return Caching::until_midnight;  // until the quote of the day changes
  case ApiRoute::dated:
    return Caching::one_day;
  case ApiRoute::quote:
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

// Reads /random's length bounds from the query into `request`; any other
// parameter is passed over, so that a cache-busting one does no harm.
void read_length_bounds(const char* query, ApiRequest& request,
                        QuoteFilter& filter) {
  for (const char* at = query; *at != '\0';) {
    bool good = true;
    if (has_prefix(at, min_length_name)) {
      good = read_bound(at + sizeof min_length_name - 1, filter.min_length);
    } else if (has_prefix(at, max_length_name)) {
      good = read_bound(at + sizeof max_length_name - 1, filter.max_length);
    }
    if (!good) {
      request.bad_query = bad_bound;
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
  const char* method = "GET";
  const char* query = "";
  const char* asked_headers = nullptr;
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
  read_api_path(path, api_request, request_options);
  api_request.asked_headers = asked_headers;
  api_request.method = read_method(method);
  if (api_request.route == ApiRoute::random) {
    read_length_bounds(query, api_request, request_options.filter);
  }
}

void answer_without_quote() {
  ApiMethod method = api_request.method;
  if (method == ApiMethod::options) {
    write_preflight_answer(api_request.asked_headers);
  } else if (method == ApiMethod::other) {
    write_method_refusal();
  } else if (api_request.route == ApiRoute::not_found) {
    write_error_answer("Status: 404 Not Found\n", unknown_route,
                       Caching::not_found);
  } else if (api_request.bad_query) {
    write_error_answer("Status: 400 Bad Request\n", api_request.bad_query,
                       Caching::none);
  } else {
    return;
  }
  fflush(stdout);
  exit(1);
}

void refuse_unfitting_length() {
  write_error_answer("Status: 404 Not Found\n", "no quote fits", Caching::none);
  fflush(stdout);
  exit(1);
}

void write_api_answer(bool preformatted) {
  char date[date_size];
  bool dated = api_request.route == ApiRoute::daily ||
               api_request.route == ApiRoute::dated;
  if (dated) {
    format_date(daily_seconds, date);
  }
  write_quote_answer(preformatted, api_request.plain_text, route_caching(),
                     dated ? seconds_to_midnight(daily_seconds) : 0,
                     dated ? date : nullptr);
}
