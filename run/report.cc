#include "run/report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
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

// Writes "dictorn: <text>" as one line to standard error, which a CGI
// program's server keeps as its error log. One line in one write, so that
// lines of concurrent runs never mix; a control character in the text (a
// path's) becomes '?', so that the line can neither start another that
// seems the log's own nor rewrite one shown before it.
void write_log_line(const char* text) {
  char line[failure_message_size + 16];
  int line_length = snprintf(line, sizeof line, "dictorn: %s\n", text);
  if (line_length < 0) {
    return;
  }
  // A text cut short still ends its line.
  if (static_cast<size_t>(line_length) >= sizeof line) {
    line_length = static_cast<int>(sizeof line) - 1;
    line[line_length - 1] = '\n';
  }
  for (int i = 0; i + 1 < line_length; ++i) {
    if (static_cast<unsigned char>(line[i]) < 0x20) {
      line[i] = '?';
    }
  }
  fputs(line, stderr);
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
    vprintf(format, arguments);
  }
  va_end(arguments);
  fflush(stdout);
  temporary_file_discard();
  exit(1);
}

void notice(const char* format, ...) {
  if (output_form == OutputForm::api) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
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
