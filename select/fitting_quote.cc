#include "select/fitting_quote.h"

#include "platform/platform.h"
#include "run/state.h"
#include "select/quote_filter.h"
#include "select/random.h"
#include "store/quote_index.h"
#include "store/quote_text.h"

namespace {

// A draw of 0 .. n - 1 from two draws of the random source: 30 bits, so
// that a file of a million quotes is drawn from alike.
int32_t wide_draw(int32_t n) {
  uint32_t bits = static_cast<uint32_t>(draw_random()) << 15 |
                  static_cast<uint32_t>(draw_random());
  return static_cast<int32_t>(bits % static_cast<uint32_t>(n));
}

}  // namespace

Fit read_fitting_quote(const QuoteFilter& filter, bool& preformatted) {
  for (int draw = 1;; ++draw) {
    if (!read_quote(current_quote, preformatted)) {
      return Fit::index_replaced;
    }
    if (quote_fits(filter, preformatted)) {
      return Fit::found;
    }
    if (draw == fitting_draws) {
      break;
    }
    current_quote = scale_draw(quote_count);
  }
  // One pass over the file, line by line, from quote 0 at its start: the
  // k-th fitting quote takes the place of the one kept with chance 1/k,
  // which keeps each alike.
  text_seek(quote_file, 0);
  text_set_large_reads(quote_file, true);
  int32_t fitting = 0;
  int32_t kept = -1;
  for (int32_t k = 0; k < quote_count; ++k) {
    bool candidate_preformatted = false;
    if (!read_next_quote(candidate_preformatted)) {
      text_set_large_reads(quote_file, false);
      return Fit::index_replaced;
    }
    if (quote_fits(filter, candidate_preformatted)) {
      ++fitting;
      if (wide_draw(fitting) == 0) {
        kept = k;
      }
    }
  }
  text_set_large_reads(quote_file, false);
  if (kept < 0) {
    return Fit::none;
  }
  current_quote = kept;
  return read_quote(current_quote, preformatted) ? Fit::found
                                                 : Fit::index_replaced;
}
