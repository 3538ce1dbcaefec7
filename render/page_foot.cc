#include "render/page_foot.h"

#include <stdio.h>

#include "render/decimal.h"
#include "render/template_copy.h"
#include "run/state.h"
#include "select/random.h"
#include "store/support_file.h"

namespace {

// A centred form with one button that calls the program with next=`value`.
// `button` is the button's label, the form's end and the table markup that
// follows it, written as it is.
void write_next_form(int32_t value, const char* button) {
  fputs("<FORM style=\"text-align: center\" action=\"", stdout);
  fputs(script_address, stdout);
  fputs("\"><input type=\"hidden\" name=\"next\" value=\"", stdout);
  write_decimal(value);
  fputs("\"><INPUT TYPE=\"submit\" VALUE=\"", stdout);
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
  fputs("<a href=\"", stdout);
  fputs(script_address, stdout);
  fputs("?next=", stdout);
  write_decimal(next);
  fputs("\"><font color=\"ffffff\">.</font></a>\n", stdout);
  if (open_support_file(tail_template_name)) {
    copy_template();
  } else {
    fputs("</body>", stdout);
  }
}
