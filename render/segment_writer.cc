#include "render/segment_writer.h"

#include "run/output.h"
#include "run/state.h"
#include "store/quote_text.h"

namespace {

// 0x97: the em dash of the Windows-1252 code page, which the built-in page
// declares nowhere but browsers assume for such bytes. A page that declares
// UTF-8 gets U+2014 in UTF-8.
constexpr char page_dash = static_cast<char>(0x97);
constexpr char utf8_dash[] = "\xE2\x80\x94";

// A Windows-1252 byte of 0x80 and above in UTF-8.
void write_recoded(char c) {
  char bytes[4];
  utf8_bytes(windows_1252_code_point(static_cast<unsigned char>(c)), bytes);
  put_text(bytes);
}

// One loop for each kind of line, so that a line written as stored pays
// nothing per character for the lines that are recoded.
template <bool recoded>
void write_page_segment(bool right_justified, const char* segment,
                        size_t length, bool preformatted) {
  for (size_t i = 0; i < length; ++i) {
    char c = segment[i];
    if (c == ' ' && !right_justified && preformatted) {
      put_text("&nbsp;");
    } else if (c == '-' && i + 1 < length && segment[i + 1] == '-') {
      if (page_utf8) {
        put_text(utf8_dash);
      } else {
        put_char(page_dash);
      }
      ++i;
    } else if (recoded && static_cast<unsigned char>(c) >= 0x80) {
      write_recoded(c);
    } else {
      put_char(c);
    }
  }
  put_text(preformatted ? line_end : "\n");
}

}  // namespace

void write_segment(OutputForm form, bool right_justified, const char* segment,
                   size_t length, bool preformatted, bool recoded) {
  if (form == OutputForm::page) {
    if (recoded) {
      write_page_segment<true>(right_justified, segment, length, preformatted);
    } else {
      write_page_segment<false>(right_justified, segment, length, preformatted);
    }
    return;
  }
  if (right_justified) {
    for (size_t pad = length; pad < console_width; ++pad) {
      put_char(' ');
    }
    put_bytes(segment, length);
    put_text(line_end);
    return;
  }
  put_bytes(segment, length);
  put_char('\n');
}
