#include "render/quote_line.h"

#include <string.h>

#include "render/segment_writer.h"
#include "run/output.h"
#include "store/quote_layout.h"
#include "store/quote_text.h"

namespace {

// A line of the console's text; the quote's last is followed by an empty
// line.
void write_console_line(const LaidLine& line, const void*) {
  write_segment(OutputForm::console, line.right_justified, line.text,
                line.length, line.preformatted);
  if (line.end == LineEnd::last) {
    put_text(line_end);
  }
}

// How the page writes the quote's lines.
struct PageLines {
  // A page in UTF-8 showing a line that is not: its bytes are Windows-1252.
  bool recoded = false;
};

// A line of the page: a caret's break ends an ordinary line with a break of
// its own, the attribution opens a block set to the right.
void write_page_line(const LaidLine& line, const void* context) {
  const PageLines& page = *static_cast<const PageLines*>(context);
  write_segment(OutputForm::page, line.right_justified, line.text, line.length,
                line.preformatted, page.recoded);
  bool broken = line.end == LineEnd::caret && !line.preformatted;
  if (broken || line.end == LineEnd::last) {
    put_text(line_end);
  } else if (line.end == LineEnd::author) {
    put_text("</div><div align=\"right\">\n");
  }
}

}  // namespace

void write_quote(bool preformatted, OutputForm form) {
  if (form != OutputForm::page) {
    lay_out_quote(line_buffer, preformatted, write_console_line);
    return;
  }
  put_text(
      "<font size=\"3\" face=\"Palatino Linotype,Palatino,Times\">"
      "<div align=\"left\">\n");
  PageLines page;
  page.recoded = page_utf8 && !is_utf8(line_buffer, strlen(line_buffer));
  lay_out_quote(line_buffer, preformatted, write_page_line, &page);
}
