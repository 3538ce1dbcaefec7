#pragma once
// Writes the chosen quote line as store/quote_layout lays it out: in the
// console's text, or in the page's markup.

#include "run/state.h"

// Interprets the text in line_buffer and writes it line by line in `form`
// (the page's, or else the console's), behind the page's opening markup.
// The text is changed in place (removed backticks, attribution hyphens).
void write_quote(bool preformatted, OutputForm form);
