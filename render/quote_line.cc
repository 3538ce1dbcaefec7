#include "render/quote_line.h"

#include <stdio.h>
#include <string.h>

#include "render/segment_writer.h"
#include "store/quote_text.h"

namespace {

// Where the interpreter stands: the segment being gathered in line_buffer,
// its `length` so far (the character looked at is the one behind it), and
// what the markup so far has set.
struct Cursor {
  char* segment = nullptr;
  char* text_end = nullptr;
  size_t length = 0;
  OutputForm form = OutputForm::console;
  bool preformatted = false;
  bool right_justified = false;
  // A page in UTF-8 showing a line that is not: its bytes are Windows-1252.
  bool recoded = false;
  size_t wrap_width = wrap_width_text;
  // Set once a segment past the wrap width has shown no space at all: from
  // then on only the character looked at can offer a break, so the backward
  // look is not repeated for every character of a long word.
  bool unbroken_word = false;
};

// Writes the segment's first `length` characters and starts the next
// segment behind the character that broke it.
void end_segment(Cursor& at, size_t length) {
  write_segment(at.form, at.right_justified, at.segment, length,
                at.preformatted, at.recoded);
  at.segment += length + 1;
  at.unbroken_word = false;
}

// A caret starts a new line; "`^" shows the caret itself.
void take_caret(Cursor& at) {
  if (at.length > 0 && at.segment[at.length - 1] == '`') {
    // Drop the backtick: the caret moves into its place, into the segment,
    // as text.
    char* caret = at.segment + at.length;
    memmove(caret - 1, caret, static_cast<size_t>(at.text_end - caret) + 1);
    --at.text_end;
    return;
  }
  end_segment(at, at.length);
  if (at.form == OutputForm::page && !at.preformatted) {
    fputs(line_end, stdout);
  }
  at.length = 0;
}

// " ` " starts the attribution: set to the right, narrower, behind a hyphen
// that takes the backtick's place.
void take_author_mark(Cursor& at) {
  end_segment(at, at.length);
  at.segment[0] = '-';
  at.length = 0;
  at.right_justified = true;
  at.wrap_width = wrap_width_author;
  if (at.form == OutputForm::page) {
    fputs("</div><div align=\"right\">\n", stdout);
  }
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
    end_segment(at, space);
    at.length -= space;
    return true;
  }
  at.unbroken_word = true;
  return false;
}

}  // namespace

void write_quote(bool preformatted, OutputForm form) {
  if (form == OutputForm::page) {
    fputs(
        "<font size=\"3\" face=\"Palatino Linotype,Palatino,Times\">"
        "<div align=\"left\">\n",
        stdout);
  }
  Cursor at;
  at.segment = line_buffer;
  at.text_end = line_buffer + strlen(line_buffer);
  at.form = form;
  at.preformatted = preformatted;
  at.recoded =
      form == OutputForm::page && page_utf8 &&
      !is_utf8(line_buffer, static_cast<size_t>(at.text_end - line_buffer));
  for (char c; (c = at.segment[at.length]) != '\0';) {
    if (c == '^') {
      take_caret(at);
      continue;
    }
    if (c == ' ' && at.segment[at.length + 1] == '`' &&
        at.segment[at.length + 2] == ' ') {
      take_author_mark(at);
      continue;
    }
    if (!at.preformatted && at.length >= at.wrap_width && break_at_space(at)) {
      continue;
    }
    ++at.length;
  }
  write_segment(at.form, at.right_justified, at.segment, at.length,
                at.preformatted, at.recoded);
  fputs(line_end, stdout);
}
