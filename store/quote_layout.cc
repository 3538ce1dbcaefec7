#include "store/quote_layout.h"

#include <string.h>

#include "run/state.h"

namespace {

// Where the walk stands: the line being gathered in the text, its `length`
// so far (the character looked at is the one behind it), and what the
// markup so far has set.
struct Cursor {
  char* segment = nullptr;
  size_t length = 0;
  LineSink sink = nullptr;
  const void* context = nullptr;
  int32_t lines = 0;
  // The count stops once it is past this many lines.
  int32_t most = INT32_MAX;
  bool preformatted = false;
  bool right_justified = false;
  size_t wrap_width = wrap_width_text;
  // Set once a segment past the wrap width has shown no space at all: from
  // then on only the character looked at can offer a break, so the backward
  // look is not repeated for every character of a long word.
  bool unbroken_word = false;
};

// Hands on the segment's first `length` characters as a line that `end`
// ends.
void hand_on(Cursor& at, size_t length, LineEnd end) {
  ++at.lines;
  if (at.sink) {
    LaidLine line;
    line.text = at.segment;
    line.length = length;
    line.right_justified = at.right_justified;
    line.preformatted = at.preformatted;
    line.end = end;
    at.sink(line, at.context);
  }
}

// Hands on the segment's first `length` characters and starts the next
// segment behind the character that broke it.
void end_segment(Cursor& at, size_t length, LineEnd end) {
  hand_on(at, length, end);
  at.segment += length + 1;
  at.unbroken_word = false;
}

// A caret starts a new line; "`^" shows the caret itself.
void take_caret(Cursor& at) {
  if (at.length > 0 && at.segment[at.length - 1] == '`') {
    // Drop the backtick: the caret moves into its place, into the segment,
    // as text.
    char* caret = at.segment + at.length;
    memmove(caret - 1, caret, strlen(caret) + 1);
    return;
  }
  end_segment(at, at.length, LineEnd::caret);
  at.length = 0;
}

// " ` " starts the attribution: set to the right, narrower, behind a hyphen
// that takes the backtick's place.
void take_author_mark(Cursor& at) {
  end_segment(at, at.length, LineEnd::author);
  at.segment[0] = '-';
  at.length = 0;
  at.right_justified = true;
  at.wrap_width = wrap_width_author;
}

// Past the wrap width: breaks the segment at its last space. False when the
// segment is one word longer than the width, which is left whole to end at
// the next space, at markup, or at the end of the text.
bool break_at_space(Cursor& at) {
  size_t space = at.length;
  if (at.unbroken_word) {
    space = at.segment[at.length] == ' ' ? at.length : 0;
  } else {
    while (space > 0 && at.segment[space] != ' ') {
      --space;
    }
  }
  if (space > 0 || at.segment[0] == ' ') {
    end_segment(at, space, LineEnd::wrap);
    at.length -= space;
    return true;
  }
  at.unbroken_word = true;
  return false;
}

}  // namespace

namespace {

// The walk of lay_out_quote, which stops once it has handed on `most` lines
// and found another.
int32_t walk(char* text, bool preformatted, LineSink sink, const void* context,
             int32_t most) {
  Cursor at;
  at.segment = text;
  at.sink = sink;
  at.context = context;
  at.most = most;
  at.preformatted = preformatted;
  // Only a line's end can add a line: the count is looked at there.
  for (char c; (c = at.segment[at.length]) != '\0';) {
    if (c == '^') {
      take_caret(at);
    } else if (c == ' ' && at.segment[at.length + 1] == '`' &&
               at.segment[at.length + 2] == ' ') {
      take_author_mark(at);
    } else if (at.preformatted || at.length < at.wrap_width ||
               !break_at_space(at)) {
      ++at.length;
      continue;
    }
    if (at.lines >= at.most) {
      return at.most + 1;
    }
  }
  hand_on(at, at.length, LineEnd::last);
  return at.lines;
}

}  // namespace

int32_t lay_out_quote(char* text, bool preformatted, LineSink sink,
                      const void* context) {
  return walk(text, preformatted, sink, context, INT32_MAX);
}

int32_t count_layout_lines(const char* text, bool preformatted, int32_t most) {
  // The walk changes what it walks: it walks a copy. A quote as read fits
  // line_buffer, and so the copy.
  size_t size = strlen(text);
  if (size >= sizeof layout_buffer) {
    size = sizeof layout_buffer - 1;
  }
  memcpy(layout_buffer, text, size);
  layout_buffer[size] = '\0';
  return walk(layout_buffer, preformatted, nullptr, nullptr, most);
}
