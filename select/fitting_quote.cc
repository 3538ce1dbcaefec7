#include "select/fitting_quote.h"

#include "platform/platform.h"
#include "run/state.h"
#include "select/quote_filter.h"
#include "select/random.h"
#include "select/shuffle.h"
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

// Whether `quote` is among the first `count` picked.
bool is_picked(int32_t quote, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (picked_quotes[i] == quote) {
      return true;
    }
  }
  return false;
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

Fit pick_fitting_quotes(const QuoteFilter& filter, int32_t limit) {
  // Draws go on while each few finds one: a quote drawn again is passed
  // over, so the found ones are alike likely among the fitting ones.
  picked_count = 0;
  int32_t wanted = limit < quote_count ? limit : quote_count;
  bool preformatted = false;
  for (int draw = 0; draw < fitting_draws + 2 * wanted; ++draw) {
    int32_t quote = scale_draw(quote_count);
    if (is_picked(quote, picked_count)) {
      continue;
    }
    if (!read_quote(quote, preformatted)) {
      return Fit::index_replaced;
    }
    if (quote_fits(filter, preformatted)) {
      picked_quotes[picked_count++] = quote;
      if (picked_count == wanted) {
        return Fit::found;
      }
    }
  }
  // One pass keeps `limit` of the fitting quotes (reservoir sampling): the
  // k-th takes a place with chance limit/k. Then the kept ones are put in a
  // random order.
  text_seek(quote_file, 0);
  text_set_large_reads(quote_file, true);
  picked_count = 0;
  int32_t fitting = 0;
  for (int32_t k = 0; k < quote_count; ++k) {
    if (!read_next_quote(preformatted)) {
      text_set_large_reads(quote_file, false);
      return Fit::index_replaced;
    }
    if (!quote_fits(filter, preformatted)) {
      continue;
    }
    ++fitting;
    if (picked_count < limit) {
      picked_quotes[picked_count++] = k;
    } else {
      int32_t place = wide_draw(fitting);
      if (place < limit) {
        picked_quotes[place] = k;
      }
    }
  }
  text_set_large_reads(quote_file, false);
  for (int32_t i = picked_count - 1; i > 0; --i) {
    int32_t j = wide_draw(i + 1);
    int32_t kept = picked_quotes[i];
    picked_quotes[i] = picked_quotes[j];
    picked_quotes[j] = kept;
  }
  return picked_count > 0 ? Fit::found : Fit::none;
}

Fit read_daily_fitting_quote(const QuoteFilter& filter, DailyPlace at,
                             bool& preformatted) {
  uint32_t count = static_cast<uint32_t>(quote_count);
  // The day's own quote, then the next few along the order.
  uint32_t steps = count < fitting_draws ? count : fitting_draws;
  for (uint32_t step = 0; step < steps; ++step) {
    int32_t quote =
        static_cast<int32_t>(shuffle((at.place + step) % count, count, at.key));
    if (!read_quote(quote, preformatted)) {
      return Fit::index_replaced;
    }
    if (quote_fits(filter, preformatted)) {
      current_quote = quote;
      return Fit::found;
    }
  }
  if (steps == count) {
    return Fit::none;
  }
  // One pass: each fitting quote's place in the order, and the nearest
  // after the day's.
  text_seek(quote_file, 0);
  text_set_large_reads(quote_file, true);
  int32_t nearest = -1;
  uint32_t nearest_distance = count;
  for (int32_t k = 0; k < quote_count; ++k) {
    if (!read_next_quote(preformatted)) {
      text_set_large_reads(quote_file, false);
      return Fit::index_replaced;
    }
    if (!quote_fits(filter, preformatted)) {
      continue;
    }
    uint32_t place = unshuffle(static_cast<uint32_t>(k), count, at.key);
    uint32_t distance = (place + count - at.place) % count;
    if (distance < nearest_distance) {
      nearest_distance = distance;
      nearest = k;
    }
  }
  text_set_large_reads(quote_file, false);
  if (nearest < 0) {
    return Fit::none;
  }
  current_quote = nearest;
  return read_quote(nearest, preformatted) ? Fit::found : Fit::index_replaced;
}

Fit read_quote_with_id(uint64_t id, bool& preformatted) {
  text_seek(quote_file, 0);
  text_set_large_reads(quote_file, true);
  for (int32_t k = 0; k < quote_count; ++k) {
    if (!read_next_quote(preformatted)) {
      text_set_large_reads(quote_file, false);
      return Fit::index_replaced;
    }
    if (quote_id(preformatted) == id) {
      text_set_large_reads(quote_file, false);
      current_quote = k;
      return Fit::found;
    }
  }
  text_set_large_reads(quote_file, false);
  return Fit::none;
}
