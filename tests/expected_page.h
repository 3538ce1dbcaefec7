#pragma once
// The fixed parts of a page as the program must write them: the response
// header, the built-in head and the footer with the navigation forms. Said
// once for the unit and end-to-end tests and the fuzz targets; without
// GoogleTest, so that the fuzz build can include it too.

#include <string>

constexpr char page_header[] = "Content-type: text/html\n\n";
constexpr char built_in_page_head[] =
    "<HTML><HEAD>\n<TITLE>DICTORN32 V2.0.00</TITLE>\n</HEAD><body>"
    "<h1>DICTORN32 V2.0.00</h1><br>\n";

// The footer of a page up to the tail: the closed quote block, the three
// forms and the hidden link to the next quote.
inline std::string page_footer(const std::string& address, int another,
                               int previous, int next) {
  auto form = [&](int value, const char* label) {
    return "<FORM style=\"text-align: center\" action=\"" + address +
           "\"><input type=\"hidden\" name=\"next\" value=\"" +
           std::to_string(value) + "\"><INPUT TYPE=\"submit\" VALUE=\"" +
           label + "\"></FORM>\n";
  };
  return "</div></font><br><br>\n" + form(another, "Another Quote...") +
         "<table width=\"100%\" CELLPADDING=\"15\" CELLSPACING=\"0\"><tr>"
         "<td align=\"right\" width=\"50%\">" +
         form(previous, "<< Previous") +
         "</td><td align=\"left\" width=\"50%\">" + form(next, "Next >>") +
         "</td></tr></table><a href=\"" + address +
         "?next=" + std::to_string(next) +
         "\"><font color=\"ffffff\">.</font></a>\n";
}
