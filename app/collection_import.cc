#include "app/collection_import.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "run/output.h"
#include "run/state.h"
#include "store/index_builder.h"
#include "store/quote_text.h"

static_assert(imported_line_limit == line_limit - 2);
static_assert(imported_line_limit < line_buffer_size);

namespace {

// U+2014 EM DASH in UTF-8, which may introduce an attribution.
constexpr char em_dash[] = "\xE2\x80\x94";

// What the import has done so far.
struct Tally {
  const char* path = nullptr;
  long written = 0;
  long skipped = 0;
  long dropped = 0;
};

// A quote's lines as read, in import_buffer: each ends in a line feed, its
// trailing blanks and CR gone.
struct RawQuote {
  size_t used = 0;
  long first_line = 0;  // its first line's number in the file
  bool too_long = false;
  bool has_nul = false;
};

// The quote line being made in line_buffer; `length` goes on counting past
// the limit, where nothing more is stored.
struct Output {
  size_t length = 0;
  size_t author_mark = 0;  // where " ` " was put, or 0
};

[[noreturn]] void stop(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
void stop(const char* format, ...) {
  put_flush();
  va_list arguments;
  va_start(arguments, format);
  fputs("dictorn: ", stderr);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
  exit(1);
}

void report(const Tally& tally, long line, const char* what) {
  if (fprintf(stderr, "%s:%ld: %s\n", tally.path, line, what) < 0) {
    stop("error writing the report");
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next line of the raw quote from `at`: its start and length (the line
// feed not counted); returns where the line after it starts.
size_t next_line(size_t at, const char*& line, size_t& length) {
  line = import_buffer + at;
  const char* feed =
      static_cast<const char*>(memchr(line, '\n', import_buffer_size - at));
  length = static_cast<size_t>(feed - line);
  return at + length + 1;
}

// Whether a line keeps a layout of its own: it starts with a blank, holds a
// tab, or a run of spaces that is not the two after a sentence's end.
bool has_layout(const char* line, size_t length) {
  if (length > 0 && is_blank(line[0])) {
    return true;
  }
  for (size_t i = 0; i < length; ++i) {
    if (line[i] == '\t') {
      return true;
    }
    if (line[i] == ' ' && i + 1 < length && line[i + 1] == ' ') {
      if (i + 2 < length && line[i + 2] == ' ') {
        return true;
      }
      if (!strchr(".!?:;\"')", line[i - 1])) {
        return true;
      }
    }
  }
  return false;
}

// Where the author starts in an attribution line ("<blanks>-- Author" or
// "<blanks>— Author"), or null when it is none.
const char* attribution_author(const char* line, size_t length) {
  size_t at = 0;
  while (at < length && is_blank(line[at])) {
    ++at;
  }
  if (at == 0) {
    return nullptr;
  }
  size_t dash = 0;
  if (length - at >= 2 && line[at] == '-' && line[at + 1] == '-') {
    dash = 2;
  } else if (length - at >= 3 && memcmp(line + at, em_dash, 3) == 0) {
    dash = 3;
  } else {
    return nullptr;
  }
  at += dash;
  if (at == length || !is_blank(line[at])) {
    return nullptr;
  }
  while (at < length && is_blank(line[at])) {
    ++at;
  }
  return at < length ? line + at : nullptr;
}

void put(Output& out, char c) {
  if (out.length < imported_line_limit) {
    line_buffer[out.length] = c;
  }
  ++out.length;
}

// A caret of the text is shown by "`^".
void put_text(Output& out, char c) {
  if (c == '^') {
    put(out, '`');
  }
  put(out, c);
}

// A line of a quote, its tabs expanded to 8-column stops when it keeps its
// layout; a UTF-8 sequence takes one column.
void put_line(Output& out, const char* line, size_t length, bool preformatted,
              bool utf8) {
  size_t column = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = line[i];
    if (c == '\t' && preformatted) {
      do {
        put(out, ' ');
        ++column;
      } while (column % 8 != 0);
      continue;
    }
    put_text(out, c);
    if (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
}

// The last character put, or 0.
char last_put(const Output& out) {
  if (out.length == 0 || out.length > imported_line_limit) {
    return '\0';
  }
  return line_buffer[out.length - 1];
}

// Whether the quote line made holds " ` " anywhere but where the author
// mark was put: dictorn would start an attribution there.
bool stray_author_mark(const Output& out) {
  for (size_t at = 0; at + 2 < out.length; ++at) {
    if (line_buffer[at] == ' ' && line_buffer[at + 1] == '`' &&
        line_buffer[at + 2] == ' ' && at != out.author_mark) {
      return true;
    }
  }
  return false;
}

void report_too_long(const RawQuote& quote, Tally& tally) {
  ++tally.skipped;
  char why[80];
  snprintf(why, sizeof why,
           "skipped: longer than a quote line may be (limit %lu bytes)",
           static_cast<unsigned long>(imported_line_limit));
  report(tally, quote.first_line, why);
}

void convert_quote(const RawQuote& quote, Tally& tally) {
  if (quote.has_nul) {
    ++tally.skipped;
    report(tally, quote.first_line, "skipped: holds a NUL byte");
    return;
  }
  if (quote.too_long) {
    report_too_long(quote, tally);
    return;
  }
  // The text's lines are [first, end); the attribution's [author_at, used).
  // Empty lines around the text are left out.
  const char* line = nullptr;
  size_t length = 0;
  size_t first = 0;
  while (first < quote.used) {
    size_t after = next_line(first, line, length);
    if (length > 0) {
      break;
    }
    first = after;
  }
  if (first == quote.used) {
    ++tally.dropped;
    report(tally, quote.first_line, "dropped: an empty quote");
    return;
  }
  // The attribution: an attribution line behind the text's first line, with
  // only indented lines after it.
  size_t author_at = quote.used;
  const char* author = nullptr;
  for (size_t at = next_line(first, line, length); at < quote.used;) {
    size_t after = next_line(at, line, length);
    const char* found = attribution_author(line, length);
    if (found) {
      author_at = at;
      author = found;
    } else if (author && (length == 0 || !is_blank(line[0]))) {
      author_at = quote.used;
      author = nullptr;
    }
    at = after;
  }
  size_t end = author_at;
  // Back over the empty lines before it.
  size_t text_end = first;
  for (size_t at = first; at < end;) {
    size_t after = next_line(at, line, length);
    if (length > 0) {
      text_end = after;
    }
    at = after;
  }
  end = text_end;
  // A first backtick would read as the preformatted mark, and a first caret
  // escaped would start with one: behind the mark both read as text.
  bool preformatted =
      import_buffer[first] == '`' || import_buffer[first] == '^';
  for (size_t at = first; at < end && !preformatted;) {
    at = next_line(at, line, length);
    preformatted = has_layout(line, length);
  }
  bool utf8 = is_utf8(import_buffer, quote.used);

  Output out;
  if (preformatted) {
    put(out, '`');
  }
  for (size_t at = first; at < end;) {
    if (at != first) {
      // A backtick before the caret that breaks the line would escape it.
      if (last_put(out) == '`') {
        put(out, ' ');
      }
      put(out, '^');
    }
    at = next_line(at, line, length);
    put_line(out, line, length, preformatted, utf8);
  }
  if (author) {
    out.author_mark = out.length;
    put(out, ' ');
    put(out, '`');
    put(out, ' ');
    // The author's lines joined by a space, without their indent.
    bool first_line = true;
    for (size_t at = author_at; at < quote.used; first_line = false) {
      at = next_line(at, line, length);
      const char* from = author;
      if (!first_line) {
        from = line;
        while (is_blank(*from)) {
          ++from;
        }
        put(out, ' ');
      }
      for (; from < line + length; ++from) {
        put_text(out, *from == '\t' ? ' ' : *from);
      }
    }
  }
  if (out.length > imported_line_limit) {
    report_too_long(quote, tally);
    return;
  }
  if (stray_author_mark(out)) {
    ++tally.skipped;
    report(tally, quote.first_line,
           "skipped: a backtick would start an attribution (\" ` \"), which "
           "cannot be escaped");
    return;
  }
  line_buffer[out.length] = '\n';
  put_bytes(line_buffer, out.length + 1);
  ++tally.written;
}

// Whether the line just read (line_buffer, `length` bytes, its line feed
// gone) holds only "%".
bool is_separator(size_t length) {
  return length == 1 && line_buffer[0] == '%';
}

}  // namespace

void import_collection(const char* path) {
  if (!text_open(quote_file, path)) {
    stop("cannot open %s", path);
  }
  text_set_large_reads(quote_file, true);
  Tally tally;
  tally.path = path;
  RawQuote quote;
  quote.first_line = 1;
  long line_number = 0;
  for (;;) {
    size_t length =
        text_read_piece(quote_file, line_buffer, line_buffer_size - 1);
    if (length == 0) {
      break;
    }
    ++line_number;
    bool whole = line_buffer[length - 1] == '\n';
    if (whole) {
      --length;
    } else if (length == line_buffer_size - 1) {
      // A line longer than the buffer: its quote is too long. The rest of
      // the line is passed over.
      quote.too_long = true;
      size_t rest = 0;
      do {
        rest = text_read_piece(quote_file, nullptr, line_buffer_size);
      } while (rest == line_buffer_size);
    }
    while (length > 0 && (is_blank(line_buffer[length - 1]) ||
                          line_buffer[length - 1] == '\r')) {
      --length;
    }
    if (is_separator(length)) {
      convert_quote(quote, tally);
      quote = RawQuote{};
      quote.first_line = line_number + 1;
      continue;
    }
    quote.has_nul = quote.has_nul || memchr(line_buffer, '\0', length);
    if (quote.used + length + 1 > import_buffer_size) {
      quote.too_long = true;
    } else {
      memcpy(import_buffer + quote.used, line_buffer, length);
      quote.used += length;
      import_buffer[quote.used++] = '\n';
    }
  }
  if (text_failed(quote_file)) {
    stop("error reading %s", path);
  }
  // The last quote needs no "%" behind it; empty lines behind the last "%"
  // are no quote.
  bool anything = quote.too_long;
  for (size_t at = 0; at < quote.used && !anything; ++at) {
    anything = import_buffer[at] != '\n';
  }
  if (anything) {
    convert_quote(quote, tally);
  }
  if (!put_flush()) {
    stop("error writing the quotes");
  }
  if (fprintf(stderr,
              "%s: %ld quotes written, %ld skipped, %ld empty dropped\n", path,
              tally.written, tally.skipped, tally.dropped) < 0) {
    exit(1);
  }
  exit(0);
}
