#pragma once
// Cuts the chosen quote line into segments at its markup: a caret breaks
// the line, a leading backtick makes it preformatted, a
// space-backtick-space starts the author attribution, and ordinary lines
// wrap at word boundaries.

#include <stddef.h>

#include "run/state.h"

// Wrap widths before and after the first author mark.
constexpr size_t wrap_width_text = 64;
constexpr size_t wrap_width_author = 42;

// Interprets the text in line_buffer and writes it segment by segment in
// `form` (the page's, or else the console's), behind the page's opening
// markup. The text is changed in place (removed backticks, attribution
// hyphens).
void write_quote(bool preformatted, OutputForm form);
