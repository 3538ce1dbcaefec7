#include "select/quote_filter.h"

#include "store/quote_text.h"

bool is_filtered(const QuoteFilter& filter) {
  return filter.min_length > 0 || filter.max_length < INT32_MAX ||
         filter.max_lines < INT32_MAX || filter.author[0] != '\0' ||
         filter.query[0] != '\0';
}

bool quote_fits(const QuoteFilter& filter, bool preformatted) {
  // An ordinary line is held behind the console's two-space indent.
  int32_t length = quote_length(preformatted ? line_buffer : line_buffer + 2);
  return length >= filter.min_length && length <= filter.max_length;
}
