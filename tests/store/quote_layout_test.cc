#include "store/quote_layout.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/quote_line.h"
#include "run/state.h"
#include "store/quote_text.h"
#include "test_support.h"

namespace {

std::string rep(char c, size_t n) { return std::string(n, c); }

// Words of `n` letters each, `count` of them, a space between.
std::string words(size_t count, size_t n = 9) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += (i ? " " : "") + rep(static_cast<char>('a' + i % 26), n);
  }
  return text;
}

struct Case {
  const char* name;
  std::string line;  // as the quote file stores it
  int32_t lines;     // the console's lines, the empty one behind aside
};

// Quotes of one to eight lines: wrapped text, carets, attributions that
// wrap at their own width, preformatted lines, escaped carets.
std::vector<Case> cases() {
  return {
      {"one word", "Hello", 1},
      {"empty", "", 1},
      {"author", "Hello there ` Me", 2},
      {"caret and author", "First^second ` Someone", 3},
      {"escaped caret", "a`^b", 1},
      {"escaped caret before the author", "a`^b ` c`^d", 2},
      {"wrapped text", words(12), 2},
      {"wrapped text and author", words(12) + " ` " + words(3), 3},
      {"author wrapped at 42", words(4) + " ` " + words(6), 3},
      {"three carets", "a^b^c^d ` e", 5},
      {"leading caret", "^abc", 2},
      {"empty lines", "x^^^y", 4},
      {"long word", rep('a', 80) + " b", 3},
      {"preformatted", "`  *^ ***^*****", 3},
      {"preformatted, no wrap", "`" + words(20), 1},
      {"preformatted with author", "`  a^  b ` Poet", 3},
      {"two author marks", "a ` b ` c", 3},
      {"author mark at the start", " ` x", 2},
      {"six lines", "1^2^3^4^5 ` 6", 6},
      {"seven lines", words(30) + "^x ` " + words(4), 7},
      {"eight lines", "`1^2^3^4^5^6^7 ` eight", 8},
      {"hyphens", "a -- b ` c--d", 2},
  };
}

// What read_quote_text puts in line_buffer for `line`, and whether it is
// preformatted.
bool read_line(const std::string& line) {
  test::TempDir dir;
  test::use_quote_file(dir, line + "\n");
  return read_quote_text();
}

TEST(QuoteLayout, CountsTheLinesTheConsoleWrites) {
  for (const Case& c : cases()) {
    test::CleanState clean;
    bool preformatted = read_line(c.line);
    std::string before = line_buffer;
    int32_t counted = count_layout_lines(line_buffer, preformatted);
    EXPECT_EQ(c.lines, counted) << c.name;
    // Told the most lines that matter, the count stops one past them.
    for (int32_t most = 0; most <= c.lines; ++most) {
      EXPECT_EQ(std::min(c.lines, most + 1),
                count_layout_lines(line_buffer, preformatted, most))
          << c.name << ", most " << most;
    }
    // The count leaves the quote as it was read.
    EXPECT_EQ(before, std::string(line_buffer)) << c.name;
    std::string shown = test::capture_stdout(
        [&] { write_quote(preformatted, OutputForm::console); });
    // The console's lines: every line feed but the empty line's.
    int32_t written =
        static_cast<int32_t>(std::count(shown.begin(), shown.end(), '\n')) - 1;
    EXPECT_EQ(written, counted) << c.name << ":\n" << shown;
  }
}

// The lines handed on are the lines written, with how each ends.
struct Seen {
  std::string text;
  bool right_justified;
  LineEnd end;
};
std::vector<Seen> seen;

// The context lay_out_quote hands each line.
const int handed = 7;

void keep(const LaidLine& line, const void* context) {
  EXPECT_EQ(&handed, context);
  seen.push_back(
      {std::string(line.text, line.length), line.right_justified, line.end});
}

TEST(QuoteLayout, HandsOnEachLineWithItsEnd) {
  test::CleanState clean;
  seen.clear();
  char text[] =
      "  Ab^c`^d "
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      " ` Au`^thor";
  int32_t lines = lay_out_quote(text, false, keep, &handed);
  ASSERT_EQ(4, lines);
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ("  Ab", seen[0].text);
  EXPECT_EQ(LineEnd::caret, seen[0].end);
  EXPECT_EQ("c^d", seen[1].text);
  EXPECT_EQ(LineEnd::wrap, seen[1].end);
  EXPECT_EQ(rep('x', 61), seen[2].text);
  EXPECT_EQ(LineEnd::author, seen[2].end);
  EXPECT_FALSE(seen[2].right_justified);
  EXPECT_EQ("- Au^thor", seen[3].text);
  EXPECT_EQ(LineEnd::last, seen[3].end);
  EXPECT_TRUE(seen[3].right_justified);
}

}  // namespace
