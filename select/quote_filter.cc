/*
 * Decides whether the quote held in line_buffer passes a QuoteFilter, cheapest test first: the
 * length bounds, then the laid-out line count only when max_lines is set, and the quote's JSON
 * reading only when an author or query text is given. Matching folds only ASCII case.
 */
#include "select/quote_filter.h"

#include "store/quote_layout.h"
#include "store/quote_text.h"

namespace {

// Only 'A'..'Z' become lower case; bytes above 127 are compared raw, so UTF-8 sequences must match
// exactly.
unsigned char lower(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

}  // namespace

bool is_filtered(const QuoteFilter& filter) {
  return filter.min_length > 0 || filter.max_length < INT32_MAX ||
         filter.max_lines < INT32_MAX || filter.author[0] != '\0' ||
         filter.query[0] != '\0';
}

bool contains_text(const char* text, const char* part) {
  if (part[0] == '\0') {
    return true;
  }
  unsigned char first = lower(part[0]);
  for (const char* at = text; *at != '\0'; ++at) {
    if (lower(*at) != first) {
      continue;
    }
    size_t i = 1;
    // A text that ends mid-match stops here, since its terminator never equals a nonzero part
    // byte; "Hello" with part "LL" matches at index 2.
    while (part[i] != '\0' && lower(at[i]) == lower(part[i])) {
      ++i;
    }
    if (part[i] == '\0') {
      return true;
    }
  }
  return false;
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
  // An author_at of 0 means the quote has no author, so an author filter rejects it.
  const char* author =
      reading.author_at != 0 ? reading.text + reading.author_at : nullptr;
  if (filter.author[0] != '\0' &&
      (!author || !contains_text(author, filter.author))) {
    return false;
  }
  return filter.query[0] == '\0' || contains_text(reading.text, filter.query) ||
         (author && contains_text(author, filter.query));
}
