/*
 * Fills request options from the QUERY_STRING entries of the environment, then writes the CGI
 * header and page head. A bad query only records an error in the options. The error is reported
 * after the head is written, so read_request must run before write_page_head.
 */
#include "app/page_head.h"

#include <string.h>

#include "app/request_text.h"
#include "render/template_copy.h"
#include "run/output.h"
#include "run/report.h"
#include "store/support_file.h"

namespace {

constexpr char query_entry[] = "QUERY_STRING=";

}  // namespace

void read_request(char** environment, RequestOptions& options) {
  for (char** entry = environment; *entry; ++entry) {
    if (!has_prefix(*entry, query_entry)) {
      continue;
    }
    // The query is used as the server hands it: neither percent-decoded nor
    // with "+" read as a space (RFC 3875 leaves decoding to the program).
    const char* value = *entry + sizeof query_entry - 1;
    // An empty query or one starting with "again=" leaves the options unchanged.
    if (value[0] == '\0' || has_prefix(value, "again=")) {
      continue;
    }
    if (has_prefix(value, "next=")) {
      options.next_given = true;
      // The offset 5 is the length of "next=".
      options.next_value = parse_next_value(value + 5);
    } else if (has_prefix(value, "daily=")) {
      options.daily_given = true;
    } else {
      // Any other query stops the scan at once, so later entries are not read.
      options.request_error = parameter_error;
      return;
    }
  }
}

void write_page_head(bool head_template_open, const RequestOptions& options) {
  put_text("Content-type: text/html\n\n");
  if (head_template_open) {
    copy_template();
  } else {
    put_text("<HTML><HEAD>\n");
    put_text("<TITLE>DICTORN32 V2.0.00</TITLE>\n");
    put_text("</HEAD><body>");
    put_text("<h1>DICTORN32 V2.0.00</h1><br>\n");
  }
  if (options.request_error) {
    fail("%s<br><br>\n", options.request_error);
  }
}
