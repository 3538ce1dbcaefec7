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

// What a pass over the quote file is told of each line it has read into
// line_buffer: its number and whether it is preformatted. False ends the
// pass there.
using QuoteVisitor = bool (*)(int32_t k, bool preformatted, void* context);

// One pass over the quote file, line by line, from quote 0 at its start,
// with the reader's large reads. found: the visitor ended it, with its line
// in line_buffer; none: it went through; index_replaced: a read proved the
// index stale and replaced it (read_next_quote).
Fit pass_over_quotes(QuoteVisitor visit, void* context) {
  text_seek(quote_file, 0);
  text_set_large_reads(quote_file, true);
  Fit end = Fit::none;
  for (int32_t k = 0; k < quote_count; ++k) {
    bool preformatted = false;
    if (!read_next_quote(preformatted)) {
      end = Fit::index_replaced;
      break;
    }
    if (!visit(k, preformatted, context)) {
      end = Fit::found;
      break;
    }
  }
  text_set_large_reads(quote_file, false);
  return end;
}

// The fitting quotes of a pass, and the one kept of them.
struct KeptQuote {
  const QuoteFilter* filter = nullptr;
  int32_t fitting = 0;
  int32_t kept = -1;
};

// The k-th fitting quote takes the place of the one kept with chance 1/k,
// which keeps each alike.
bool keep_one(int32_t k, bool preformatted, void* context) {
  KeptQuote& pass = *static_cast<KeptQuote*>(context);
  if (quote_fits(*pass.filter, preformatted)) {
    ++pass.fitting;
    if (wide_draw(pass.fitting) == 0) {
      pass.kept = k;
    }
  }
  return true;
}

// The fitting quotes of a pass, `limit` of them kept in picked_quotes.
struct KeptQuotes {
  const QuoteFilter* filter = nullptr;
  int32_t limit = 0;
  int32_t fitting = 0;
};

// Reservoir sampling: the k-th fitting quote takes a place with chance
// limit/k.
bool keep_some(int32_t k, bool preformatted, void* context) {
  KeptQuotes& pass = *static_cast<KeptQuotes*>(context);
  if (!quote_fits(*pass.filter, preformatted)) {
    return true;
  }
  ++pass.fitting;
  if (picked_count < pass.limit) {
    picked_quotes[picked_count++] = k;
  } else {
    int32_t place = wide_draw(pass.fitting);
    if (place < pass.limit) {
      picked_quotes[place] = k;
    }
  }
  return true;
}

// The fitting quote of a pass that comes first along a day's order after
// the day's own place.
struct NearestQuote {
  const QuoteFilter* filter = nullptr;
  DailyPlace at;
  uint32_t count = 0;
  int32_t nearest = -1;
  uint32_t nearest_distance = 0;
};

bool keep_nearest(int32_t k, bool preformatted, void* context) {
  NearestQuote& pass = *static_cast<NearestQuote*>(context);
  if (!quote_fits(*pass.filter, preformatted)) {
    return true;
  }
  uint32_t place = unshuffle(static_cast<uint32_t>(k), pass.count, pass.at.key);
  uint32_t distance = (place + pass.count - pass.at.place) % pass.count;
  if (distance < pass.nearest_distance) {
    pass.nearest_distance = distance;
    pass.nearest = k;
  }
  return true;
}

// The first quote of a pass whose id is `id`.
struct QuoteWithId {
  uint64_t id = 0;
  int32_t found = -1;
  bool preformatted = false;
};

bool find_id(int32_t k, bool preformatted, void* context) {
  QuoteWithId& pass = *static_cast<QuoteWithId*>(context);
  if (quote_id(preformatted) != pass.id) {
    return true;
  }
  pass.found = k;
  pass.preformatted = preformatted;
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
  KeptQuote pass;
  pass.filter = &filter;
  if (pass_over_quotes(keep_one, &pass) == Fit::index_replaced) {
    return Fit::index_replaced;
  }
  if (pass.kept < 0) {
    return Fit::none;
  }
  current_quote = pass.kept;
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
  // One pass keeps `limit` of the fitting quotes; then the kept ones are
  // put in a random order.
  picked_count = 0;
  KeptQuotes pass;
  pass.filter = &filter;
  pass.limit = limit;
  if (pass_over_quotes(keep_some, &pass) == Fit::index_replaced) {
    return Fit::index_replaced;
  }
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
  NearestQuote pass;
  pass.filter = &filter;
  pass.at = at;
  pass.count = count;
  pass.nearest_distance = count;
  if (pass_over_quotes(keep_nearest, &pass) == Fit::index_replaced) {
    return Fit::index_replaced;
  }
  if (pass.nearest < 0) {
    return Fit::none;
  }
  current_quote = pass.nearest;
  return read_quote(pass.nearest, preformatted) ? Fit::found
                                                : Fit::index_replaced;
}

Fit read_quote_with_id(uint64_t id, bool& preformatted) {
  QuoteWithId pass;
  pass.id = id;
  Fit fit = pass_over_quotes(find_id, &pass);
  if (fit == Fit::found) {
    current_quote = pass.found;
    preformatted = pass.preformatted;
  }
  return fit;
}
