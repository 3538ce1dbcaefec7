#pragma once
// How a quote line is laid out in lines: a caret breaks the line, a leading
// backtick makes it preformatted, a space-backtick-space starts the author
// attribution, and ordinary lines wrap at word boundaries. The writers of
// both forms (render/quote_line) and the selection rule on the number of
// lines (select/quote_filter) lay a quote out by this one walk, so that a
// count never disagrees with what is written.

#include <stddef.h>
#include <stdint.h>

// Wrap widths before and after the first author mark.
constexpr size_t wrap_width_text = 64;
constexpr size_t wrap_width_author = 42;

// What ends a line of the layout: a wrap at a space, a caret, the start of
// the attribution, or the end of the quote.
enum class LineEnd { wrap, caret, author, last };

// One line of the layout: `length` bytes of `text`, with no markup left in
// them but the hyphen that stands for the attribution's backtick.
struct LaidLine {
  const char* text = nullptr;
  size_t length = 0;
  bool right_justified = false;  // the attribution's lines
  bool preformatted = false;
  LineEnd end = LineEnd::wrap;
};

// Takes the lines of a layout in order, with what its caller handed
// lay_out_quote for it.
using LineSink = void (*)(const LaidLine& line, const void* context);

// Lays out `text` (a quote as read_quote_text leaves it in line_buffer:
// `preformatted` as it returned, an ordinary line behind its two-space
// indent), hands each line to `sink` with `context` unless the sink is null,
// and returns the number of lines. `text` is changed in place (removed
// backticks, attribution hyphens).
int32_t lay_out_quote(char* text, bool preformatted, LineSink sink,
                      const void* context = nullptr);

// The number of lines lay_out_quote gives `text`, which stays as it is; once
// past `most`, most + 1 (the count stops there).
int32_t count_layout_lines(const char* text, bool preformatted,
                           int32_t most = INT32_MAX);
