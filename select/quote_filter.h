#pragma once
// Whether a quote passes the filter a request or the command line set
// (QuoteFilter): the rules the length filter and its siblings share.

#include "run/state.h"

// Whether `filter` lets only some quotes pass: a default one lets all.
bool is_filtered(const QuoteFilter& filter);

// Whether the quote read into line_buffer (read_quote_text, `preformatted`
// as it returned) passes `filter`.
bool quote_fits(const QuoteFilter& filter, bool preformatted);
