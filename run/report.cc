#include "run/report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "run/output.h"
#include "run/state.h"

namespace {

// 512: a failure message with one path, shortened or not; the program's
// longest message text is under 80 characters and a path under 260. What
// does not fit is cut: the answer still says what failed.
constexpr size_t failure_message_size = 512;

// What follows a path's last separator: the file's bare name.
const char* bare_name(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') {
      name = at + 1;
    }
  }
  return name;
}

// Replaces each appearance of `path` in `message` by its bare name. A
// temporary index, named after the index, loses the same directory.
void shorten_path(char (&message)[failure_message_size], const char* path) {
  size_t path_length = strlen(path);
  const char* name = bare_name(path);
  size_t cut = static_cast<size_t>(name - path);
  if (path_length == 0 || cut == 0) {
    return;
  }
  for (char* at = strstr(message, path); at; at = strstr(at, path)) {
    memmove(at, at + cut, strlen(at + cut) + 1);
    at += path_length - cut;
  }
}

// The length of the UTF-8 sequence that starts `text`, or 0 when the bytes
// there are no whole sequence of two to four bytes.
size_t utf8_length(const unsigned char* text) {
  unsigned char lead = text[0];
  size_t length = lead >= 0xF0 && lead < 0xF5   ? 4
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                                                : 0;
  for (size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

// Whether the UTF-8 sequence of `length` bytes at `text` is a control: C1
// (U+0080 to U+009F), or one that turns the direction of text in a
// terminal or a log viewer (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069).
bool utf8_control(const unsigned char* text, size_t length) {
  if (length == 2) {
    return (text[0] == 0xC2 && text[1] < 0xA0) ||
           (text[0] == 0xD8 && text[1] == 0x9C);
  }
  if (length != 3 || text[0] != 0xE2) {
    return false;
  }
  return (text[1] == 0x80 && ((text[2] >= 0x8E && text[2] <= 0x8F) ||
                              (text[2] >= 0xAA && text[2] <= 0xAE))) ||
         (text[1] == 0x81 && text[2] >= 0xA6 && text[2] <= 0xA9);
}

// Writes "dictorn: <text>" and a line feed to standard error as one plain
// line: a control character, whatever a path brought (a line feed that
// would start a line seeming the log's own, DEL, a C1 control such as
// 0x9B, which an 8-bit terminal takes as the start of an escape sequence,
// or a Unicode direction control that reorders what a reader sees), is
// written as one "?". Other bytes, UTF-8 or not, are kept. One write, so
// that lines of concurrent runs never mix.
void write_log_line(const char* text) {
  constexpr char prefix[] = "dictorn: ";
  char line[sizeof prefix + failure_message_size + 1];
  memcpy(line, prefix, sizeof prefix - 1);
  size_t length = sizeof prefix - 1;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  while (*at != '\0' && length + 2 < sizeof line) {
    size_t sequence = *at >= 0x80 ? utf8_length(at) : 1;
    if (sequence == 0) {
      // A byte of no sequence: a C1 control of an 8-bit character set, or
      // text in another encoding.
      line[length++] = *at >= 0xA0 ? static_cast<char>(*at) : '?';
      ++at;
    } else if ((sequence == 1 && (*at < 0x20 || *at == 0x7F)) ||
               utf8_control(at, sequence)) {
      line[length++] = '?';
      at += sequence;
    } else if (length + sequence + 1 < sizeof line) {
      memcpy(line + length, at, sequence);
      length += sequence;
      at += sequence;
    } else {
      break;
    }
  }
  line[length++] = '\n';
  fwrite(line, 1, length, stderr);
}

// A failure's answer: the message without the line feeds that set it apart
// on the console, the server's directories taken out. The operator reads
// it whole, paths included, in the server's error log: a CGI program's
// standard error goes there.
void report_failure(char (&message)[failure_message_size]) {
  char* text = message;
  while (*text == '\n' || *text == ' ') {
    ++text;
  }
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == '\n') {
    text[--length] = '\0';
  }
  write_log_line(text);
  shorten_path(message, quote_path);
  shorten_path(message, index_path);
  if (failure_answer) {
    failure_answer(text);
  }
}

}  // namespace

void fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (output_form == OutputForm::api) {
    char message[failure_message_size];
    vsnprintf(message, sizeof message, format, arguments);
    report_failure(message);
  } else {
    put_format_list(format, arguments);
  }
  va_end(arguments);
  put_flush();
  temporary_file_discard();
  exit(1);
}

void notice(const char* format, ...) {
  if (output_form == OutputForm::api) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  put_format_list(format, arguments);
  va_end(arguments);
}

void log_line(const char* format, ...) {
  char message[failure_message_size];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  write_log_line(message);
}
