#include "render/api_answer.h"

#include <stdio.h>
#include <string.h>

#include "app/state.h"
#include "render/json_quote.h"
#include "render/quote_line.h"

namespace {

constexpr char json_type[] = "application/json; charset=utf-8";

// 21: a sign, the 19 digits of the largest 64-bit number, the terminator.
constexpr size_t decimal_size = 21;

// Writes `value` in decimal to standard output: a printf per number would
// cost more than the rest of an answer.
void write_decimal(int64_t value) {
  char digits[decimal_size];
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
  fputs(at, stdout);
}

// The header lines of an answer and the empty line that ends them. A status
// of null is the CGI default, 200 OK.
void write_headers(const char* status, const char* type, int64_t lifetime) {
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
  if (lifetime == no_store) {
    fputs("Cache-Control: no-store\n\n", stdout);
  } else {
    fputs("Cache-Control: public, max-age=", stdout);
    write_decimal(lifetime);
    fputs("\n\n", stdout);
  }
}

}  // namespace

void write_error_answer(const char* status, const char* message) {
  write_headers(status, json_type, no_store);
  fputs("{\"error\": \"", stdout);
  size_t length = strlen(message);
  write_json_characters(message, length, is_utf8(message, length));
  fputs("\"}\n", stdout);
}

void write_quote_answer(bool preformatted, bool plain_text, int64_t lifetime,
                        const char* date) {
  if (plain_text) {
    // The console's bytes, wrapped as the console wraps them, under the
    // character set they are written in.
    bool utf8 = is_utf8(line_buffer, strlen(line_buffer));
    write_headers(nullptr,
                  utf8 ? "text/plain; charset=utf-8"
                       : "text/plain; charset=windows-1252",
                  lifetime);
    write_quote(preformatted, OutputForm::console);
    return;
  }
  write_headers(nullptr, json_type, lifetime);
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
