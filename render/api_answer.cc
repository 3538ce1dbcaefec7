#include "render/api_answer.h"

#include <stdio.h>
#include <string.h>

#include "render/decimal.h"
#include "render/json_quote.h"
#include "render/quote_line.h"
#include "run/state.h"
#include "store/quote_text.h"

namespace {

// The type and the permission of every answer with a body: any site may
// read it, as it holds nothing but public quotes. Whole lines in one
// literal each: every call to the C library costs.
constexpr char json_head[] =
    "Content-Type: application/json; charset=utf-8\n"
    "Access-Control-Allow-Origin: *\n";
constexpr char utf8_text_head[] =
    "Content-Type: text/plain; charset=utf-8\n"
    "Access-Control-Allow-Origin: *\n";
constexpr char windows_1252_text_head[] =
    "Content-Type: text/plain; charset=windows-1252\n"
    "Access-Control-Allow-Origin: *\n";
constexpr char methods[] = "GET, HEAD, OPTIONS";

// 128: /daily's Cache-Control line, 105 characters with two five-digit
// numbers, and the empty line.
constexpr size_t daily_caching_size = 128;

// Copies the literal `text` to `at` without its terminator; returns where
// it ends. The size is known when the program is built, so the copy is a few
// moves.
template <size_t size>
char* append(char* at, const char (&text)[size]) {
  memcpy(at, text, size - 1);
  return at + size - 1;
}

// Copies the decimal text of `value` to `at`; returns where it ends.
char* append_decimal(char* at, int64_t value) {
  char digits[decimal_size];
  const char* start = format_decimal(value, digits);
  size_t length = static_cast<size_t>(digits + decimal_size - 1 - start);
  memcpy(at, start, length);
  return at + length;
}

// /daily's line, made whole before it is written: one call to the C library
// in place of five. Browsers ask their cache again within five minutes,
// shared caches keep the answer to midnight, and may serve it during a
// minute of revalidation or a day of failures.
void write_daily_caching(int64_t to_midnight) {
  char line[daily_caching_size];
  char* at = append(line, "Cache-Control: public, max-age=");
  at = append_decimal(at, to_midnight < 300 ? to_midnight : 300);
  at = append(at, ", s-maxage=");
  at = append_decimal(at, to_midnight);
  at = append(at, ", stale-while-revalidate=60, stale-if-error=86400\n\n");
  fwrite(line, 1, static_cast<size_t>(at - line), stdout);
}

// The Cache-Control line and the empty line that ends the headers. Every
// cacheable answer may be served for a day while the program fails.
void write_cache_control(Caching caching, int64_t to_midnight) {
  switch (caching) {
  case Caching::none:
    fputs("Cache-Control: no-store\n\n", stdout);
    break;
  case Caching::until_midnight:
    write_daily_caching(to_midnight);
    break;
  case Caching::one_quote:
    fputs("Cache-Control: public, max-age=300, stale-if-error=86400\n\n",
          stdout);
    break;
  case Caching::one_day:
    fputs("Cache-Control: public, max-age=86400, stale-if-error=86400\n\n",
          stdout);
    break;
  case Caching::not_found:
    fputs("Cache-Control: public, max-age=60\n\n", stdout);
    break;
  }
}

// The header lines of an answer and the empty line that ends them: a
// status line unless null (the CGI default, 200 OK), `head` (json_head or
// a text head), the caching.
void write_headers(const char* status, const char* head, Caching caching,
                   int64_t to_midnight) {
  if (status) {
    fputs(status, stdout);
  }
  fputs(head, stdout);
  write_cache_control(caching, to_midnight);
}

void write_error_body(const char* message) {
  fputs("{\"error\": \"", stdout);
  size_t length = strlen(message);
  write_json_characters(message, length, is_utf8(message, length));
  fputs("\"}\n", stdout);
}

// Whether `c` may stand in a list of header names: a token character
// (RFC 9110), a comma or a space. Nothing else reaches the header.
bool is_header_list_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-.^_`|~, ", c));
}

}  // namespace

void write_error_answer(const char* status, const char* message,
                        Caching caching) {
  write_headers(status, json_head, caching, 0);
  if (!headers_only) {
    write_error_body(message);
  }
}

void write_failure_answer(const char* message) {
  write_error_answer("Status: 500 Internal Server Error\n", message,
                     Caching::none);
}

void write_method_refusal() {
  fputs("Status: 405 Method Not Allowed\nAllow: ", stdout);
  fputs(methods, stdout);
  putchar('\n');
  write_headers(nullptr, json_head, Caching::none, 0);
  write_error_body("method not allowed: use GET, HEAD or OPTIONS");
}

void write_preflight_answer(const char* asked_headers) {
  fputs(
      "Status: 204 No Content\n"
      "Access-Control-Allow-Origin: *\n"
      "Access-Control-Allow-Methods: ",
      stdout);
  fputs(methods, stdout);
  putchar('\n');
  if (asked_headers && asked_headers[0] != '\0') {
    fputs("Access-Control-Allow-Headers: ", stdout);
    for (const char* at = asked_headers; *at != '\0'; ++at) {
      if (is_header_list_character(*at)) {
        putchar(*at);
      }
    }
    putchar('\n');
  }
  fputs("Access-Control-Max-Age: 86400\n\n", stdout);
}

void write_quote_answer(bool preformatted, bool plain_text, Caching caching,
                        int64_t to_midnight, const char* date) {
  if (plain_text) {
    // The console's bytes, wrapped as the console wraps them, under the
    // character set they are written in.
    bool utf8 = is_utf8(line_buffer, strlen(line_buffer));
    write_headers(nullptr, utf8 ? utf8_text_head : windows_1252_text_head,
                  caching, to_midnight);
    if (!headers_only) {
      write_quote(preformatted, OutputForm::console);
    }
    return;
  }
  write_headers(nullptr, json_head, caching, to_midnight);
  if (headers_only) {
    return;
  }
  fputs("{\"number\": ", stdout);
  write_decimal(current_quote);
  fputs(", \"count\": ", stdout);
  write_decimal(quote_count);
  fputs(", ", stdout);
  if (date) {
    fputs("\"date\": \"", stdout);
    fputs(date, stdout);
    fputs("\", ", stdout);
  }
  // An ordinary line is held behind the console's two-space indent.
  write_quote_members(preformatted ? line_buffer : line_buffer + 2,
                      preformatted);
  // Around the ends of the file, as the page's buttons go.
  int32_t next = current_quote + 1 > last_quote ? 0 : current_quote + 1;
  int32_t previous = current_quote - 1 < 0 ? last_quote : current_quote - 1;
  fputs(", \"next\": ", stdout);
  write_decimal(next);
  fputs(", \"previous\": ", stdout);
  write_decimal(previous);
  fputs("}\n", stdout);
}
