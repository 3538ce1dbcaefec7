#include "render/template_copy.h"

#include "platform/platform.h"
#include "run/output.h"
#include "run/state.h"
#include "store/support_file.h"

namespace {

char lower_case(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` starts with `word` (lower case), in any case.
bool starts_with_word(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word) {
    if (lower_case(*text) != *word) {
      return false;
    }
  }
  return true;
}

// Whether the line declares UTF-8 as the page's character set:
// charset=utf-8, the value quoted or not, in any case (<meta charset> and
// the http-equiv Content-Type alike).
bool declares_utf8(const char* line) {
  for (const char* at = line; *at != '\0'; ++at) {
    if ((*at == 'c' || *at == 'C') && starts_with_word(at, "charset=")) {
      const char* value = at + 8;
      if (*value == '"' || *value == '\'') {
        ++value;
      }
      if (starts_with_word(value, "utf-8")) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void copy_template() {
  while (read_support_line() > 0) {
    put_text(line_buffer);
    put_char('\n');
    if (!page_utf8 && declares_utf8(line_buffer)) {
      page_utf8 = true;
    }
  }
  text_close(support_file);
}
