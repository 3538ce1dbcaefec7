#include "select/quote_filter.h"

#include <string.h>

#include "platform/platform.h"
#include "store/quote_layout.h"
#include "store/quote_text.h"

namespace {

unsigned char lower(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

// Marks the bytes of 16 that are `a` or `b`.
void either_bytes(Words2& marks, const char* at, unsigned char a,
                  unsigned char b) {
  Bytes16 bytes;
  load_bytes16(bytes, at);
  marks = reinterpret_cast<Words2>((bytes == a) | (bytes == b));
}

// The first byte of text[at..size) that is `a` or `b`, or size, 32 bytes at
// a time (find_marked): a filter looks at every line of the file.
size_t find_either(const char* text, size_t at, size_t size, unsigned char a,
                   unsigned char b) {
  return find_marked(
      text, at, size,
      [a, b](Words2& marks, const char* block) {
        either_bytes(marks, block, a, b);
      },
      [a, b](char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        return byte == a || byte == b;
      });
}

// contains_text for the `size` bytes of `text`, which end in a terminator.
bool contains_sized(const char* text, size_t size, const char* part) {
  if (part[0] == '\0') {
    return true;
  }
  // The first byte in either case, looked for 32 bytes at a time.
  unsigned char first = lower(part[0]);
  unsigned char first_upper = first >= 'a' && first <= 'z'
                                  ? static_cast<unsigned char>(first - 32)
                                  : first;
  for (size_t at = find_either(text, 0, size, first, first_upper); at < size;
       at = find_either(text, at + 1, size, first, first_upper)) {
    // The terminator behind the text ends a partial match.
    size_t i = 1;
    while (part[i] != '\0' && lower(text[at + i]) == lower(part[i])) {
      ++i;
    }
    if (part[i] == '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_filtered(const QuoteFilter& filter) {
  return filter.min_length > 0 || filter.max_length < INT32_MAX ||
         filter.max_lines < INT32_MAX || filter.author[0] != '\0' ||
         filter.query[0] != '\0';
}

bool contains_text(const char* text, const char* part) {
  return contains_sized(text, strlen(text), part);
}

bool quote_fits(const QuoteFilter& filter, bool preformatted) {
  // An ordinary line is held behind the console's two-space indent.
  const char* text = preformatted ? line_buffer : line_buffer + 2;
  int32_t length = quote_length(text);
  if (length < filter.min_length || length > filter.max_length) {
    return false;
  }
  if (filter.max_lines != INT32_MAX &&
      count_layout_lines(line_buffer, preformatted, filter.max_lines) >
          filter.max_lines) {
    return false;
  }
  if (filter.author[0] == '\0' && filter.query[0] == '\0') {
    return true;
  }
  QuoteReading reading;
  read_quote_as_json(text, reading);
  bool has_author = reading.author_at != 0;
  const char* author = reading.text + reading.author_at;
  size_t author_size = reading.end - reading.author_at;
  size_t lines_size = has_author ? reading.author_at - 1 : reading.end;
  if (filter.author[0] != '\0' &&
      (!has_author || !contains_sized(author, author_size, filter.author))) {
    return false;
  }
  return filter.query[0] == '\0' ||
         contains_sized(reading.text, lines_size, filter.query) ||
         (has_author && contains_sized(author, author_size, filter.query));
}
