#include "render/quote_line.h"

#include <stdio.h>
#include <string.h>

#include "app/state.h"
#include "render/segment_writer.h"

void read_quote_line(QuoteLine& line) {
  read_quote_text(line);
  if (page_mode) {
    fputs("<font size=\"3\" face=\"Palatino Linotype,Palatino,Times\">"
          "<div align=\"left\">\n",
          stdout);
  }
}

void read_quote_text(QuoteLine& line) {
  int first = text_get(quote_file);
  if (first < 0) {
    fail("\nerror reading %s", quote_path);
  }
  size_t length = 0;
  if (first == '`') {
    line.preformatted = true;
    length = text_read_piece(quote_file, line_buffer, preformatted_rest_limit);
  } else {
    line.preformatted = false;
    line_buffer[0] = ' ';
    line_buffer[1] = ' ';
    line_buffer[2] = static_cast<char>(first);
    length = 3;
    // An empty line has no rest; reading on would only fetch the next line.
    if (first != '\n') {
      length += text_read_piece(quote_file, line_buffer + 3,
                                ordinary_rest_limit);
    }
  }
  line_buffer[length] = '\0';
  char* feed = strchr(line_buffer, '\n');
  if (feed) {
    *feed = '\0';
  }
}

namespace {

// Where the interpreter stands: the segment being gathered in line_buffer
// and the character at `p` in it, with what the markup so far has set.
struct Cursor {
  char* segment = nullptr;
  char* text_end = nullptr;
  size_t p = 0;
  bool preformatted = false;
  bool right_justified = false;
  size_t wrap_width = wrap_width_text;
  // Set once a segment past the wrap width has shown no space at all: from
  // then on only the character at p can offer a break, so the backward look
  // is not repeated for every character of a long word.
  bool unbroken_word = false;
};

// Writes the segment's first `length` characters and starts the next
// segment behind the character that broke it.
void end_segment(Cursor& at, size_t length) {
  emit_segment(at.right_justified, at.segment, length, at.preformatted);
  at.segment += length + 1;
  at.unbroken_word = false;
}

// A caret starts a new line; "`^" shows the caret itself.
void take_caret(Cursor& at) {
  if (at.p > 0 && at.segment[at.p - 1] == '`') {
    // Drop the backtick: the caret moves into its place, behind p, as text.
    memmove(at.segment + at.p - 1, at.segment + at.p,
            static_cast<size_t>(at.text_end - (at.segment + at.p)) + 1);
    --at.text_end;
    return;
  }
  end_segment(at, at.p);
  if (page_mode && !at.preformatted) {
    fputs(line_end, stdout);
  }
  at.p = 0;
}

// " ` " starts the attribution: set to the right, narrower, behind a hyphen
// that takes the backtick's place.
void take_author_mark(Cursor& at) {
  end_segment(at, at.p);
  at.segment[0] = '-';
  at.p = 0;
  at.right_justified = true;
  at.wrap_width = wrap_width_author;
  if (page_mode) {
    fputs("</div><div align=\"right\">\n", stdout);
  }
}

// Past the wrap width: breaks the segment at its last space. False when the
// segment is one word longer than the width, which is left whole to end at
// the next space, at markup, or at the end of the text.
bool break_at_space(Cursor& at) {
  size_t q = at.p;
  if (at.unbroken_word) {
    q = at.segment[at.p] == ' ' ? at.p : 0;
  } else {
    while (q > 0 && at.segment[q] != ' ') {
      --q;
    }
  }
  if (q > 0 || at.segment[0] == ' ') {
    end_segment(at, q);
    at.p -= q;
    return true;
  }
  at.unbroken_word = true;
  return false;
}

}  // namespace

void format_quote(const QuoteLine& line) {
  Cursor at;
  at.segment = line_buffer;
  at.text_end = line_buffer + strlen(line_buffer);
  at.preformatted = line.preformatted;
  for (char c; (c = at.segment[at.p]) != '\0';) {
    if (c == '^') {
      take_caret(at);
      continue;
    }
    if (c == ' ' && at.segment[at.p + 1] == '`' && at.segment[at.p + 2] == ' ') {
      take_author_mark(at);
      continue;
    }
    if (!at.preformatted && at.p >= at.wrap_width && break_at_space(at)) {
      continue;
    }
    ++at.p;
  }
  emit_segment(at.right_justified, at.segment, at.p, at.preformatted);
  fputs(line_end, stdout);
}
