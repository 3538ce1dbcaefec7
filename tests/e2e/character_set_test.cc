// The character sets a page and an answer are written in. A page whose head
// template declares UTF-8 gets every quote in UTF-8: a well-formed UTF-8
// line as it is, any other line read as Windows-1252 (as the API reads it),
// and the dash as U+2014. The built-in head's page keeps the bytes as
// stored and the Windows-1252 dash. A UTF-8 byte order mark at the start
// of the quote file is no part of quote 0 in any form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_support.h"
#include "store/quote_text.h"
#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

// The quote as the page shows it: from the opening markup to its close.
std::string page_quote(const std::string& page) {
  const std::string opening = expected("<div align=\"left\">\n");
  size_t start = page.find(opening);
  EXPECT_NE(start, std::string::npos) << page;
  if (start == std::string::npos) {
    return "";
  }
  start += opening.size();
  return page.substr(start, page.find("</font>", start) - start);
}

RunResult page_run(const test::TempDir& dir, int k) {
  return test::run_program(dir.path(), {},
                           {"QUERY_STRING=next=" + std::to_string(k)});
}

TEST(CharacterSet, AUtf8HeadGetsEveryQuoteInUtf8) {
  const std::string quotes =
      "Plain words.\n"
      "Be brief -- always. ` Anon\n"
      "caf\xC3\xA9 \xE2\x82\xAC\n"          // UTF-8
      "caf\xE9 \x93quoted\x94 \x80 \x81\n"  // Windows-1252, one undefined
      "`pre -- formatted \xE9\n";
  struct Case {
    int k;
    std::string utf8_page;
    std::string built_in_page;  // the bytes as stored, the dash 0x97
  };
  const Case cases[] = {
      {0, "  Plain words.\n<br>\n</div>", "  Plain words.\n<br>\n</div>"},
      {1,
       "  Be brief \xE2\x80\x94 always.\n</div><div align=\"right\">\n"
       "- Anon\n<br>\n</div>",
       "  Be brief \x97 always.\n</div><div align=\"right\">\n"
       "- Anon\n<br>\n</div>"},
      {2, "  caf\xC3\xA9 \xE2\x82\xAC\n<br>\n</div>",
       "  caf\xC3\xA9 \xE2\x82\xAC\n<br>\n</div>"},
      {3,
       "  caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC \xC2\x81\n"
       "<br>\n</div>",
       "  caf\xE9 \x93quoted\x94 \x80 \x81\n<br>\n</div>"},
      {4,
       "pre&nbsp;\xE2\x80\x94&nbsp;formatted&nbsp;\xC3\xA9<br>\n<br>\n</div>",
       "pre&nbsp;\x97&nbsp;formatted&nbsp;\xE9<br>\n<br>\n</div>"},
  };
  for (bool utf8_head : {true, false}) {
    SCOPED_TRACE(utf8_head ? "the shipped UTF-8 head" : "the built-in head");
    test::TempDir dir;
    test::write_file(dir.file("dictorn.txt"), quotes);
    test::write_file(dir.file("dictorn32.conf"), "");
    if (utf8_head) {
      test::write_file(
          dir.file("dictorn32head.htm"),
          test::read_file(DICTORN_SOURCE "/share/"
                                         "dictorn32head-utf8.htm"));
    }
    ASSERT_EQ(test::run_program(dir.path(), {}).status, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "quote " << c.k);
      RunResult run = page_run(dir, c.k);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(page_quote(run.output),
                expected(utf8_head ? c.utf8_page : c.built_in_page));
      if (utf8_head) {
        // The whole page, strictly.
        EXPECT_TRUE(is_utf8(run.output.data(), run.output.size()))
            << run.output;
      } else if (c.k == 0) {
        // The built-in head, byte for byte.
        const std::string start =
            expected(std::string(page_header) + built_in_page_head);
        EXPECT_EQ(run.output.substr(0, start.size()), start);
      }
    }
  }
}

// The byte order mark is the file's, not quote 0's: on the console, the
// page, the JSON with its length, and the length filter. The index keeps
// the file's own byte offsets.
TEST(CharacterSet, AByteOrderMarkIsNoPartOfQuoteZero) {
  const std::string quotes =
      "\xEF\xBB\xBF"
      "First quote\nA second, longer quote\n";
  test::TempDir dir;
  test::write_file(dir.file("dictorn.txt"), quotes);
  ASSERT_EQ(test::run_program(dir.path(), {}).status, 0);
  EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")),
            test::index_bytes({2, 38, 0, 15, 38}));
  RunResult console = test::run_program(dir.path(), {"0"});
  EXPECT_EQ(console.output, expected("\n  First quote\n\n"));
  EXPECT_EQ(console.status, 1);

  test::write_file(dir.file("dictorn32.conf"), "");
  RunResult page = page_run(dir, 0);
  EXPECT_EQ(page_quote(page.output), expected("  First quote\n<br>\n</div>"));
  EXPECT_EQ(page.output.find("\xEF\xBB\xBF"), std::string::npos);

  auto answer = [&](const std::string& route, const std::string& query) {
    std::vector<std::string> env = {"SCRIPT_NAME=/cgi-bin/dictorn",
                                    "PATH_INFO=" + route,
                                    "QUERY_STRING=" + query};
    RunResult run = test::run_program(dir.path(), {}, env);
    EXPECT_EQ(run.status, 1);
    const std::string blank = expected("\n\n");
    return run.output.substr(run.output.find(blank) + blank.size());
  };
  EXPECT_EQ(
      answer("/quote/0", ""),
      expected("{\"number\": 0, \"count\": 2, \"lines\": [\"First quote\"], "
               "\"author\": null, \"preformatted\": false, \"length\": 11, "
               "\"next\": 1, \"previous\": 1}\n"));
  EXPECT_EQ(answer("/quote/0.txt", ""), expected("  First quote\n\n"));
  // Only quote 0 is 11 characters long or shorter.
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_NE(answer("/random", "maxLength=11").find("\"number\": 0,"),
              std::string::npos);
  }
  // A file of the mark alone holds one empty quote.
  test::write_file(dir.file("dictorn.txt"), "\xEF\xBB\xBF");
  RunResult alone = test::run_program(
      dir.path(), {},
      {"SCRIPT_NAME=/cgi-bin/dictorn", "PATH_INFO=/quote/0", "QUERY_STRING="});
  EXPECT_NE(alone.output.find("\"lines\": [\"\"]"), std::string::npos)
      << alone.output;
  EXPECT_NE(alone.output.find("\"length\": 0,"), std::string::npos);
}

// The length filter counts a line whose author mark (or escaped caret)
// lies in its last 32 bytes as it counts any other: a file of one quote
// of 31 characters before its author, asked for at most 31.
TEST(CharacterSet, LengthFilterSeesMarkupInALinesLastBytes) {
  test::TempDir dir;
  const std::string quote = std::string(31, 'A') + " ` Bob";
  test::write_file(dir.file("dictorn.txt"), quote + "\n");
  test::write_file(dir.file("dictorn32.conf"), "");
  RunResult run =
      test::run_program(dir.path(), {},
                        {"SCRIPT_NAME=/cgi-bin/dictorn", "PATH_INFO=/random",
                         "QUERY_STRING=maxLength=31"});
  EXPECT_EQ(run.status, 1);
  // No Status line: a 200.
  EXPECT_EQ(run.output.find("Status:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"lines\": [\"" + std::string(31, 'A') +
                            "\"], \"author\": \"Bob\""),
            std::string::npos)
      << run.output;
}

}  // namespace
