#pragma once
// Writes one segment of a quote in the run's form: HTML spaces and dashes
// on the page, right alignment of the attribution on the console.

#include <stddef.h>

#include "run/state.h"

// Console width that a right-justified segment is aligned in.
constexpr size_t console_width = 64;

// Writes `length` bytes of `segment` (no line feeds) in `form` (the page's,
// or else the console's) and ends the segment. With `recoded`, a page takes
// the bytes for Windows-1252 and writes them in UTF-8.
void write_segment(OutputForm form, bool right_justified, const char* segment,
                   size_t length, bool preformatted, bool recoded = false);
