#include "render/page_foot.h"

#include <stdio.h>

#include "render/template_copy.h"
#include "run/state.h"
#include "select/random.h"
#include "store/support_file.h"

namespace {

// A centred form with one button that calls the program with next=`value`.
// `button` is the button's label, the form's end and the table markup that
// follows it, written as it is: one call per form, as each call costs.
void write_next_form(int32_t value, const char* button) {
  printf(
      "<FORM style=\"text-align: center\" action=\"%s\"><input "
      "type=\"hidden\" name=\"next\" value=\"%d\"><INPUT TYPE=\"submit\" "
      "VALUE=\"",
      script_address, value);
  fputs(button, stdout);
}

}  // namespace

void write_page_foot() {
  int32_t another = scale_draw(last_quote + 1);
  int32_t previous = current_quote - 1 < 0 ? last_quote : current_quote - 1;
  int32_t next = current_quote + 1 > last_quote ? 0 : current_quote + 1;
  fputs("</div></font><br><br>\n", stdout);
  write_next_form(another,
                  "Another Quote...\"></FORM>\n"
                  "<table width=\"100%\" CELLPADDING=\"15\" CELLSPACING=\"0\">"
                  "<tr><td align=\"right\" width=\"50%\">");
  write_next_form(previous,
                  "<< Previous\"></FORM>\n"
                  "</td><td align=\"left\" width=\"50%\">");
  write_next_form(next, "Next >>\"></FORM>\n</td></tr></table>");
  printf("<a href=\"%s?next=%d\"><font color=\"ffffff\">.</font></a>\n",
         script_address, next);
  if (open_support_file(tail_template_name)) {
    copy_template();
  } else {
    fputs("</body>", stdout);
  }
}
