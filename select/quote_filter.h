#pragma once
// Whether a quote passes the filter a request or the command line set
// (QuoteFilter): the rules the length filter and its siblings share.

#include "run/state.h"

// Whether `filter` lets only some quotes pass: a default one lets all.
bool is_filtered(const QuoteFilter& filter);

// Whether `text` contains `part`, the case of ASCII letters ignored (other
// bytes compared as they are); an empty part is in every text. Both UTF-8:
// a well-formed part then only ever matches whole characters.
bool contains_text(const char* text, const char* part);

// Whether the quote read into line_buffer (read_quote_text, `preformatted`
// as it returned) passes `filter`: its length within the bounds, its author
// containing filter.author, and its text (its lines joined by one space) or
// its author containing filter.query, both as the API's JSON reads the
// quote (store/quote_text.h) and by contains_text. The filter's texts are
// the decoded bytes a reader asked for, UTF-8.
bool quote_fits(const QuoteFilter& filter, bool preformatted);
