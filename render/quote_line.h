#pragma once
// Reads the chosen quote line and cuts it into segments at its markup: a
// caret breaks the line, a leading backtick makes it preformatted, a
// space-backtick-space starts the author attribution, and ordinary lines
// wrap at word boundaries.

#include <stddef.h>

#include "app/state.h"

// Wrap widths before and after the first author mark.
constexpr size_t wrap_width_text = 64;
constexpr size_t wrap_width_author = 42;

// The longest rest of a line read behind its first character. The builder
// takes lines of at most line_buffer_size - 2 characters, line feed
// included, so a preformatted line's rest behind its backtick is at most
// line_buffer_size - 3. An ordinary line goes behind a two-space indent:
// the indent, its first character and that rest fill line_buffer_size, and
// the buffer's one extra byte holds the terminator.
constexpr size_t preformatted_rest_limit = line_buffer_size - 3;
constexpr size_t ordinary_rest_limit = line_buffer_size - 3;

// Reads the line at the quote file's position into line_buffer as a
// terminated text, cut at its line feed: a preformatted line without its
// backtick, an ordinary one behind the console's two-space indent. Returns
// whether it is preformatted. Ends the run when no character can be read
// there.
bool read_quote_text();

// Interprets the text in line_buffer and writes it segment by segment in
// `form` (the page's, or else the console's), behind the page's opening
// markup. The text is changed in place (removed backticks, attribution
// hyphens).
void write_quote(bool preformatted, OutputForm form);
