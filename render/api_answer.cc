#include "render/api_answer.h"

#include <string.h>

#include "platform/calendar.h"
#include "render/decimal.h"
#include "render/json_quote.h"
#include "render/quote_line.h"
#include "run/output.h"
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
constexpr char atom_head[] =
    "Content-Type: application/atom+xml; charset=utf-8\n"
    "Access-Control-Allow-Origin: *\n";
constexpr char hex_digits[] = "0123456789abcdef";
constexpr char methods[] = "GET, HEAD, OPTIONS";

// 128: /daily's Cache-Control line, 105 characters with two five-digit
// numbers, and the empty line.
constexpr size_t daily_caching_size = 128;

// 128: a quote object's members before the quote's: "number" and "count"
// with 11-character numbers, "id" and "date", 94 characters in all.
constexpr size_t object_head_size = 128;
// 64: its members after them, "next" and "previous", 47 characters.
constexpr size_t object_tail_size = 64;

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
  put_bytes(line, static_cast<size_t>(at - line));
}

// The Cache-Control line and the empty line that ends the headers. Every
// cacheable answer may be served for a day while the program fails.
void write_cache_control(Caching caching, int64_t to_midnight) {
  switch (caching) {
  case Caching::none:
    put_text("Cache-Control: no-store\n\n");
    break;
  case Caching::until_midnight:
    write_daily_caching(to_midnight);
    break;
  case Caching::one_quote:
    put_text("Cache-Control: public, max-age=300, stale-if-error=86400\n\n");
    break;
  case Caching::one_day:
    put_text("Cache-Control: public, max-age=86400, stale-if-error=86400\n\n");
    break;
  case Caching::not_found:
    put_text("Cache-Control: public, max-age=60\n\n");
    break;
  }
}

// The header lines of an answer and the empty line that ends them: a
// status line unless null (the CGI default, 200 OK), `head` (json_head or
// a text head), the caching.
void write_headers(const char* status, const char* head, Caching caching,
                   int64_t to_midnight) {
  if (status) {
    put_text(status);
  }
  put_text(head);
  write_cache_control(caching, to_midnight);
}

void write_error_body(const char* message) {
  put_text("{\"error\": \"");
  size_t length = strlen(message);
  write_json_characters(message, length, is_utf8(message, length));
  put_text("\"}\n");
}

// Whether `c` may stand in a list of header names: a token character
// (RFC 9110), a comma or a space. Nothing else reaches the header.
bool is_header_list_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-.^_`|~, ", c));
}

// The ETag line, made whole before it is written: one call to the C
// library in place of three.
void write_entity_tag(const char* entity_tag) {
  char line[sizeof "ETag: \n" + entity_tag_size];
  char* at = append(line, "ETag: ");
  size_t length = strlen(entity_tag);
  memcpy(at, entity_tag, length);
  at[length] = '\n';
  put_bytes(line, static_cast<size_t>(at + length + 1 - line));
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
  put_text("Status: 405 Method Not Allowed\nAllow: ");
  put_text(methods);
  put_char('\n');
  write_headers(nullptr, json_head, Caching::none, 0);
  write_error_body("method not allowed: use GET, HEAD or OPTIONS");
}

void write_preflight_answer(const char* asked_headers) {
  put_text(
      "Status: 204 No Content\n"
      "Access-Control-Allow-Origin: *\n"
      "Access-Control-Allow-Methods: ");
  put_text(methods);
  put_char('\n');
  if (asked_headers && asked_headers[0] != '\0') {
    put_text("Access-Control-Allow-Headers: ");
    for (const char* at = asked_headers; *at != '\0'; ++at) {
      if (is_header_list_character(*at)) {
        put_char(*at);
      }
    }
    put_char('\n');
  }
  put_text("Access-Control-Max-Age: 86400\n\n");
}

void format_entity_tag(uint64_t hash, char (&tag)[entity_tag_size]) {
  tag[0] = '"';
  for (size_t i = 0; i < 16; ++i) {
    tag[1 + i] = hex_digits[(hash >> (60 - 4 * i)) & 0xF];
  }
  tag[17] = '"';
  tag[18] = '\0';
}

void write_answer_headers(BodyType type, const char* entity_tag,
                          Caching caching, int64_t to_midnight) {
  const char* heads[] = {json_head, utf8_text_head, windows_1252_text_head,
                         atom_head};
  put_text(heads[static_cast<int>(type)]);
  if (entity_tag) {
    write_entity_tag(entity_tag);
  }
  write_cache_control(caching, to_midnight);
}

void write_not_modified(const char* entity_tag, Caching caching,
                        int64_t to_midnight) {
  put_text("Status: 304 Not Modified\nAccess-Control-Allow-Origin: *\n");
  write_entity_tag(entity_tag);
  write_cache_control(caching, to_midnight);
}

void write_quote_answer(bool preformatted, bool plain_text, Caching caching,
                        int64_t to_midnight, const char* date, uint64_t id,
                        const char* entity_tag) {
  if (plain_text) {
    // The console's bytes, wrapped as the console wraps them, under the
    // character set they are written in.
    bool utf8 = is_utf8(line_buffer, strlen(line_buffer));
    write_answer_headers(
        utf8 ? BodyType::utf8_text : BodyType::windows_1252_text, entity_tag,
        caching, to_midnight);
    if (!headers_only) {
      write_quote(preformatted, OutputForm::console);
    }
    return;
  }
  write_answer_headers(BodyType::json, entity_tag, caching, to_midnight);
  if (headers_only) {
    return;
  }
  write_quote_object(preformatted, id, date);
  put_char('\n');
}

void write_quote_object(bool preformatted, uint64_t id, const char* date) {
  // The members before the quote's and after them, each made whole before
  // it is written: one call to the C library in place of ten.
  char head[object_head_size];
  char* at = append(head, "{\"number\": ");
  at = append_decimal(at, current_quote);
  at = append(at, ", \"id\": ");
  char digits[entity_tag_size];
  format_entity_tag(id, digits);
  // The tag's digits, in the tag's quotes.
  memcpy(at, digits, entity_tag_size - 1);
  at = append(at + entity_tag_size - 1, ", \"count\": ");
  at = append_decimal(at, quote_count);
  at = append(at, ", ");
  if (date) {
    at = append(at, "\"date\": \"");
    memcpy(at, date, date_size - 1);
    at = append(at + date_size - 1, "\", ");
  }
  put_bytes(head, static_cast<size_t>(at - head));
  // An ordinary line is held behind the console's two-space indent.
  write_quote_members(preformatted ? line_buffer : line_buffer + 2,
                      preformatted);
  // Around the ends of the file, as the page's buttons go.
  int32_t next = current_quote + 1 > last_quote ? 0 : current_quote + 1;
  int32_t previous = current_quote - 1 < 0 ? last_quote : current_quote - 1;
  char tail[object_tail_size];
  at = append(tail, ", \"next\": ");
  at = append_decimal(at, next);
  at = append(at, ", \"previous\": ");
  at = append_decimal(at, previous);
  *at++ = '}';
  put_bytes(tail, static_cast<size_t>(at - tail));
}
