#include "render/template_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "page_support.h"
#include "platform/platform.h"
#include "run/state.h"
#include "store/support_file.h"
#include "test_support.h"

namespace {

using test::capture_stdout;
using test::write_file;

class TemplateCopy : public ScratchDirTest {};

// Each piece read (a line with its line feed, or at most 16,383 bytes) is
// written followed by one more line feed.
TEST_F(TemplateCopy, WritesEachPieceAndALineFeed) {
  const std::string x16383(16383, 'x');
  const struct {
    const char* what;
    std::string content;
    std::string output;
  } cases[] = {
      {"empty file", "", ""},
      {"first line with, second without a line feed", "one\ntwo",
       "one\n\ntwo\n"},
      {"empty lines", "\n\n", "\n\n\n\n"},
      {"CR LF line ends", "one\r\ntwo\r\n", "one\n\ntwo\n\n"},
      {"lone CR kept", "a\rb", "a\rb\n"},
      {"0x1A ends reading",
       "a\n\x1A"
       "b\n",
       "a\n\n"},
      {"printf conversions copied as they are", "100%s %d%%\n",
       "100%s %d%%\n\n"},
      {"bytes above 0x7F copied", "caf\xE9\x97\n", "caf\xE9\x97\n\n"},
      {"NUL ends the piece's text", std::string("ab\0cd\nef", 8), "ab\nef\n"},
      {"long line split by an added line feed", x16383 + "y\n",
       x16383 + "\ny\n\n"},
      {"CR LF just fitting", x16383.substr(1) + "\r\n",
       x16383.substr(1) + "\n\n"},
      {"CR LF in the next piece loses its CR", x16383 + "\r\n",
       x16383 + "\n\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path_of("t.htm"), c.content);
    ASSERT_TRUE(text_open(support_file, path_of("t.htm").c_str()));
    EXPECT_EQ(c.output, capture_stdout(copy_template));
    EXPECT_FALSE(text_is_open(support_file));
  }
}

// A head that declares UTF-8 as the page's character set makes the page's
// quotes UTF-8; the head itself is copied as it is.
TEST_F(TemplateCopy, SeesAHeadThatDeclaresUtf8) {
  const struct {
    const char* head;
    bool utf8;
  } cases[] = {
      {"<meta charset=\"utf-8\">\n", true},
      {"<META CHARSET=UTF-8>\n", true},
      {"<meta charset='Utf-8'>\n", true},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=utf-8\">\n",
       true},
      {"<title>x</title>\n<meta charset=\"utf-8\">\n", true},
      {"<meta charset=\"windows-1252\">\n", false},
      {"<meta charset=\"utf-16\">\n", false},
      {"<p>charset = utf-8</p>\n", false},
      {"<html><head><title>x</title></head>\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    test::reset_program_state();
    write_file(path_of("t.htm"), c.head);
    ASSERT_TRUE(text_open(support_file, path_of("t.htm").c_str()));
    std::string copied = capture_stdout(copy_template);
    EXPECT_EQ(page_utf8, c.utf8);
    // Each line followed by one more line feed, as any template's.
    std::string doubled;
    for (char ch : std::string(c.head)) {
      doubled += ch == '\n' ? std::string("\n\n") : std::string(1, ch);
    }
    EXPECT_EQ(copied, doubled);
  }
}

}  // namespace
