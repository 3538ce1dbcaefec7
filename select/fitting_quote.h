#pragma once
// A random quote that passes a filter (the API's /random?minLength=M&
// maxLength=N): a few draws as /random makes them, then one pass over the
// quote file, so that a request never hangs, however few quotes fit.

#include <stdint.h>

#include "run/state.h"

// 16: draws of a quote before the pass. Each costs a read of the index and
// one of the quote file; when even a sixth of the quotes fit, the pass is
// needed in under one request of 18.
constexpr int fitting_draws = 16;

enum class Fit { found, none, index_replaced };

// Reads into line_buffer (as read_quote does) a random quote that passes
// `filter` (quote_fits), starting from the drawn current_quote, sets
// current_quote to it and `preformatted` to whether it is: found. none, with
// neither set, when no quote fits. index_replaced when a quote read proved
// the index stale (read_quote): the quote is to be chosen again.
Fit read_fitting_quote(const QuoteFilter& filter, bool& preformatted);
