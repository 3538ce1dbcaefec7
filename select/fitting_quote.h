#pragma once
// A random quote that passes a filter (the API's /random?minLength=M&
// maxLength=N): a few draws as /random makes them, then one pass over the
// quote file, so that a request never hangs, however few quotes fit.

#include <stdint.h>

#include "run/state.h"
#include "select/selection.h"

// 16: draws of a quote before the pass. Each costs a read of the index and
// one of the quote file; when even a sixth of the quotes fit, the pass is
// needed in under one request of 18.
constexpr int fitting_draws = 16;

enum class Fit { found, none, index_replaced };

// Reads into line_buffer (as read_quote does) a random quote that passes
// `filter` (quote_fits), starting from the drawn current_quote, sets
// current_quote to it and `preformatted` to whether it is: found. none, with
// neither set, when no quote fits. index_replaced when a quote read proved
// the index stale (read_quote): the quote is to be chosen again. So do the
// choices below.
Fit read_fitting_quote(const QuoteFilter& filter, bool& preformatted);

// Picks up to `limit` (1 to most_quotes) different quotes that pass
// `filter`, each set alike likely, in random order, into picked_quotes and
// picked_count: draws while they find enough, else one pass. none when no
// quote fits. line_buffer holds whichever quote was read last.
Fit pick_fitting_quotes(const QuoteFilter& filter, int32_t limit);

// Reads into line_buffer the quote of the day `at` names (daily_place) if it
// passes `filter`, else the first one along that cycle's order after it
// that does; sets current_quote and `preformatted`.
Fit read_daily_fitting_quote(const QuoteFilter& filter, DailyPlace at,
                             bool& preformatted);

// Reads into line_buffer the first quote whose quote_id is `id`, in one pass
// over the file; sets current_quote and `preformatted`.
Fit read_quote_with_id(uint64_t id, bool& preformatted);
