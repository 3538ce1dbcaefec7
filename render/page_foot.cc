#include "render/page_foot.h"

#include "render/decimal.h"
#include "render/template_copy.h"
#include "run/output.h"
#include "run/state.h"
#include "select/random.h"
#include "store/support_file.h"

namespace {

// A centred form with one button that calls the program with next=`value`.
// `button` is the button's label, the form's end and the table markup that
// follows it, written as it is.
void write_next_form(int32_t value, const char* button) {
  put_text("<FORM style=\"text-align: center\" action=\"");
  put_text(script_address);
  put_text("\"><input type=\"hidden\" name=\"next\" value=\"");
  write_decimal(value);
  put_text("\"><INPUT TYPE=\"submit\" VALUE=\"");
  put_text(button);
}

}  // namespace

void write_page_foot() {
  int32_t another = scale_draw(last_quote + 1);
  int32_t previous = current_quote - 1 < 0 ? last_quote : current_quote - 1;
  int32_t next = current_quote + 1 > last_quote ? 0 : current_quote + 1;
  put_text("</div></font><br><br>\n");
  write_next_form(another,
                  "Another Quote...\"></FORM>\n"
                  "<table width=\"100%\" CELLPADDING=\"15\" CELLSPACING=\"0\">"
                  "<tr><td align=\"right\" width=\"50%\">");
  write_next_form(previous,
                  "<< Previous\"></FORM>\n"
                  "</td><td align=\"left\" width=\"50%\">");
  write_next_form(next, "Next >>\"></FORM>\n</td></tr></table>");
  put_text("<a href=\"");
  put_text(script_address);
  put_text("?next=");
  write_decimal(next);
  put_text("\"><font color=\"ffffff\">.</font></a>\n");
  if (open_support_file(tail_template_name)) {
    copy_template();
  } else {
    put_text("</body>");
  }
}
