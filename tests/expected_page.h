#pragma once
// The fixed parts of a page as the program must write them: the response
// header, the built-in head and the footer with the navigation forms. Said
// once for the unit and end-to-end tests and the fuzz targets; without
// GoogleTest, so that the fuzz build can include it too.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

constexpr char page_header[] = "Content-type: text/html\n\n";
constexpr char built_in_page_head[] =
    "<HTML><HEAD>\n<TITLE>DICTORN32 V2.0.00</TITLE>\n</HEAD><body>"
    "<h1>DICTORN32 V2.0.00</h1><br>\n";

// The footer of a page up to the tail: the closed quote block, the three
// forms and the hidden link to the next quote. Its bytes are those of
// expected_footer.html beside this file, which the web tests read too, with
// {address}, {another}, {previous} and {next} filled in.
inline std::string page_footer(const std::string& address, int another,
                               int previous, int next) {
  static const std::string footer_template = [] {
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/') + 1) + "expected_footer.html";
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb")) {
      char piece[1024];
      for (size_t got; (got = fread(piece, 1, sizeof piece, file)) > 0;) {
        text.append(piece, got);
      }
      fclose(file);
    }
    if (text.empty()) {
      fprintf(stderr, "cannot read %s\n", path.c_str());
      abort();
    }
    return text;
  }();
  std::string footer = footer_template;
  const std::pair<const char*, std::string> fields[] = {
      {"{address}", address},
      {"{another}", std::to_string(another)},
      {"{previous}", std::to_string(previous)},
      {"{next}", std::to_string(next)}};
  for (const auto& [mark, value] : fields) {
    for (size_t at = 0; (at = footer.find(mark, at)) != std::string::npos;
         at += value.size()) {
      footer.replace(at, strlen(mark), value);
    }
  }
  return footer;
}
