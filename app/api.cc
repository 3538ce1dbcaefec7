#include "app/api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/page_head.h"
#include "render/json_quote.h"
#include "select/random.h"
#include "select/selection.h"
#include "store/index_builder.h"
#include "store/quote_index.h"

namespace {

constexpr char path_info_entry[] = "PATH_INFO=";
constexpr char script_name_entry[] = "SCRIPT_NAME=";
constexpr char text_suffix[] = ".txt";
constexpr char quote_route[] = "/quote/";
constexpr char json_type[] = "application/json; charset=utf-8";
constexpr char unknown_route[] =
    "unknown route: use /daily, /random or /quote/N, each also with .txt";

// 512: a failure message with the bare name of one file; the program's
// longest is under 80 characters.
constexpr size_t failure_message_size = 512;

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

int64_t floor_days(int64_t seconds) {
  int64_t days = seconds / seconds_per_day;
  return seconds % seconds_per_day < 0 ? days - 1 : days;
}

// 21: a sign, the 19 digits of the largest 64-bit number, the terminator.
constexpr size_t decimal_size = 21;

// The decimal text of `value`, written from the end of `digits`: a printf
// per number would cost more than the rest of an answer.
const char* decimal(int64_t value, char (&digits)[decimal_size]) {
  char* at = digits + decimal_size - 1;
  *at = '\0';
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) {
    *--at = '-';
  }
  return at;
}

// Writes `value` in decimal to standard output.
void put_decimal(int64_t value) {
  char digits[decimal_size];
  fputs(decimal(value, digits), stdout);
}

// Fills `count` characters at `at` with the last digits of `value`, zeros
// in front.
void fill_digits(char* at, int64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// A failure message under construction; what does not fit is cut.
struct MessageText {
  char text[failure_message_size] = {};
  size_t length = 0;
};

void append(MessageText& message, const char* text, size_t length) {
  size_t room = sizeof message.text - 1 - message.length;
  if (length > room) {
    length = room;
  }
  memcpy(message.text + message.length, text, length);
  message.length += length;
  message.text[message.length] = '\0';
}

// What follows a path's last separator: the file's bare name.
const char* bare_name(const char* text) {
  const char* name = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      name = p + 1;
    }
  }
  return name;
}

void append_integer(MessageText& message, long long value) {
  char digits[decimal_size];
  const char* text = decimal(value, digits);
  append(message, text, strlen(text));
}

// The conversions the program's messages use (%s, %d, %u with l, ll or z,
// %c, %%), each text argument reduced to its bare name. Flags and widths
// are not used by any message and are skipped.
void format_bare(MessageText& message, const char* format, va_list arguments) {
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      append(message, f, 1);
      continue;
    }
    ++f;
    while (*f != '\0' && strchr("-+ #0123456789.", *f)) {
      ++f;
    }
    int longs = 0;
    bool size = false;
    for (; *f == 'l' || *f == 'z'; ++f) {
      size = size || *f == 'z';
      longs += *f == 'l' ? 1 : 0;
    }
    switch (*f) {
    case '%':
      append(message, "%", 1);
      break;
    case 's': {
      const char* text = bare_name(va_arg(arguments, const char*));
      append(message, text, strlen(text));
      break;
    }
    case 'c': {
      char c = static_cast<char>(va_arg(arguments, int));
      append(message, &c, 1);
      break;
    }
    case 'd':
    case 'i':
      append_integer(message, size ? static_cast<long long>(
                                         va_arg(arguments, ptrdiff_t))
                              : longs == 2 ? va_arg(arguments, long long)
                              : longs == 1 ? va_arg(arguments, long)
                                           : va_arg(arguments, int));
      break;
    case 'u':
      append_integer(message,
                     size ? static_cast<long long>(va_arg(arguments, size_t))
                     : longs == 2 ? static_cast<long long>(
                                        va_arg(arguments, unsigned long long))
                     : longs == 1 ? static_cast<long long>(
                                        va_arg(arguments, unsigned long))
                                  : va_arg(arguments, unsigned));
      break;
    default:
      return;  // unknown: the arguments can no longer be told apart
    }
    if (*f == '\0') {
      return;
    }
  }
}

// How long a shared cache may keep the answer to api_request, in seconds,
// or -1 when no one may keep it.
int cache_lifetime() {
  switch (api_request.route) {
  case ApiRoute::daily:
    // Until the quote of the day changes.
    return static_cast<int>(seconds_to_midnight(daily_seconds));
  case ApiRoute::quote:
    return static_cast<int>(quote_max_age_seconds);
  default:
    return -1;  // a new quote every time, or an error
  }
}

// The header lines of an answer and the empty line that ends them. A status
// of null is the CGI default, 200 OK.
void write_headers(const char* status, const char* type, int lifetime) {
  if (status) {
    fputs("Status: ", stdout);
    fputs(status, stdout);
    putchar('\n');
  }
  fputs("Content-Type: ", stdout);
  fputs(type, stdout);
  putchar('\n');
  // Any site may read the answer: it holds nothing but public quotes.
  fputs("Access-Control-Allow-Origin: *\n", stdout);
  if (lifetime < 0) {
    fputs("Cache-Control: no-store\n\n", stdout);
  } else {
    fputs("Cache-Control: public, max-age=", stdout);
    put_decimal(lifetime);
    fputs("\n\n", stdout);
  }
}

}  // namespace

void read_api_path(const char* path, ApiRequest& request) {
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
  } else if (is_word(path, stem, "/random")) {
    request.route = ApiRoute::random;
  } else if (has_prefix(path, quote_route) &&
             is_number(path + quote_route_length, stem - quote_route_length)) {
    request.route = ApiRoute::quote;
    request.quote_number = parse_next_value(path + quote_route_length);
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
  read_api_path(path, api_request);
}

int64_t seconds_to_midnight(int64_t now) {
  return (floor_days(now) + 1) * seconds_per_day - now;
}

void format_date(int64_t now, char (&date)[date_size]) {
  // Days to a proleptic Gregorian date, in eras of 400 years from 0000-03-01
  // so that the leap day ends each year of the era.
  int64_t z = floor_days(now) + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                         day_of_era / 36524 - day_of_era / 146096) /
                        365;
  int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t shifted_month = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  // Years beyond four digits do not fit; the clock would have to be absurd.
  if (year < 0 || year > 9999) {
    year = 0;
  }
  fill_digits(date, year, 4);
  date[4] = '-';
  fill_digits(date + 5, month, 2);
  date[7] = '-';
  fill_digits(date + 8, day, 2);
  date[10] = '\0';
}

void write_api_error(const char* status, const char* message) {
  write_headers(status, json_type, -1);
  fputs("{\"error\": \"", stdout);
  size_t length = strlen(message);
  write_json_characters(message, length, is_utf8(message, length));
  fputs("\"}\n", stdout);
}

void write_api_failure(const char* format, va_list arguments) {
  MessageText message;
  format_bare(message, format, arguments);
  // Messages start on a fresh line for the console; an error needs none.
  const char* text = message.text;
  while (*text == '\n' || *text == ' ') {
    ++text;
  }
  while (message.length > 0 && message.text[message.length - 1] == '\n') {
    message.text[--message.length] = '\0';
  }
  write_api_error("500 Internal Server Error", text);
}

void write_api_answer(const QuoteLine& line) {
  if (api_request.plain_text) {
    // The console's bytes, wrapped as the console wraps them, under the
    // character set they are written in.
    bool utf8 = is_utf8(line_buffer, strlen(line_buffer));
    write_headers(nullptr,
                  utf8 ? "text/plain; charset=utf-8"
                       : "text/plain; charset=windows-1252",
                  cache_lifetime());
    // page_mode decides the form format_quote writes; nothing after this
    // point of an API run reads it for anything else.
    page_mode = false;
    format_quote(line);
    return;
  }
  write_headers(nullptr, json_type, cache_lifetime());
  fputs("{\"number\": ", stdout);
  put_decimal(current_quote);
  fputs(", \"count\": ", stdout);
  put_decimal(quote_count);
  fputs(", ", stdout);
  if (api_request.route == ApiRoute::daily) {
    char date[date_size];
    format_date(daily_seconds, date);
    fputs("\"date\": \"", stdout);
    fputs(date, stdout);
    fputs("\", ", stdout);
  }
  // An ordinary line is held behind the console's two-space indent.
  write_quote_members(line.preformatted ? line_buffer : line_buffer + 2,
                      line.preformatted);
  // Around the ends of the file, as the page's buttons go.
  int32_t next = current_quote + 1 > last_quote ? 0 : current_quote + 1;
  int32_t previous = current_quote - 1 < 0 ? last_quote : current_quote - 1;
  fputs(", \"next\": ", stdout);
  put_decimal(next);
  fputs(", \"previous\": ", stdout);
  put_decimal(previous);
  fputs("}\n", stdout);
}

void answer_api(int argc, char** argv, bool head_template_open) {
  // The page head belongs to the page; an answer has its own header.
  if (head_template_open) {
    text_close(support_file);
  }
  if (api_request.route == ApiRoute::not_found) {
    write_api_error("404 Not Found", unknown_route);
    fflush(stdout);
    exit(1);
  }
  locate_quote_file();
  if (!open_index()) {
    write_index();
    // The builder read the quote file to its measured end: start afresh.
    text_close(quote_file);
    if (!text_open(quote_file, quote_path)) {
      fail("\ncannot open %s", quote_path);
    }
    if (!open_index()) {
      fail("\n%s changed while it was indexed", quote_path);
    }
  }
  if (api_request.route == ApiRoute::daily) {
    request_options.daily_given = true;
  } else if (api_request.route == ApiRoute::quote) {
    request_options.next_given = true;
    request_options.next_value = api_request.quote_number;
  }
  select_quote(request_options, argc, argv);
  read_line_offset(current_quote);
  QuoteLine line;
  read_quote_text(line);
  write_api_answer(line);
  fflush(stdout);
  exit(1);
}
