#include "store/quote_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The length is the characters of the lines as the JSON gives them,
// joined by one space: a code point each, a dash or an escaped caret one,
// the author none.
TEST(QuoteText, LengthCountsTheLinesCharacters) {
  const struct {
    const char* name;
    std::string text;
    int32_t length;
  } cases[] = {
      {"empty", "", 0},
      {"plain", "Hello", 5},
      {"lines joined by one space", "ab^cd", 5},
      {"empty lines", "^^", 2},
      {"escaped caret", "a`^b", 3},
      {"dash", "a--b", 3},
      {"three hyphens", "a---b", 4},
      {"author left out", "Be brief. ` Anon", 9},
      {"author with lines", "Hi ` A^B ` C", 2},
      {"HTML and quotes count as written", "<b>\"x\"</b>", 10},
      {"controls count once", "a\tb\x01", 4},
      {"UTF-8 code points", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 8},
      {"Windows-1252 bytes", "caf\xE9 \x80\x93x\x94", 9},
      {"a stray byte makes every byte one", "\xC3\xA9 \xE9", 4},
      {"Windows-1252 dash", "\xE9--", 2},
      // Markup in a longer line's last 32 bytes, which the count looks at
      // as one block.
      {"author in the last block", std::string(31, 'A') + " ` Bob", 31},
      {"escaped caret in the last block", std::string(35, 'A') + "`^B", 37},
      {"author in a line of one block", std::string(26, 'A') + " ` Bob", 26},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.length, quote_length(c.text.c_str())) << c.name;
  }
}

// The count looks at a line many bytes at a time: each markup, the author
// and a byte of 0x80 or above at every offset of the first such blocks,
// between plain bytes, count as in a short line.
TEST(QuoteText, LengthCountsAlikeAtEveryOffset) {
  const struct {
    const char* name;
    std::string middle;
    int32_t length;  // of the middle, with the 20 bytes behind it
  } cases[] = {
      {"dash", "--", 21},
      {"three hyphens", "---", 22},
      {"two dashes", "----", 22},
      {"lone hyphen", "-", 21},
      {"backquote, dash", "`--", 22},
      {"escaped caret", "`^", 21},
      {"lone backquote", "`", 21},
      {"author", " ` Anon-- \xC3\xA9", 0},
      {"UTF-8", "\xC3\xA9", 21},
      {"Windows-1252", "\xE9", 21},
  };
  const std::string behind(20, 'y');
  for (const auto& c : cases) {
    for (int32_t before = 0; before < 70; ++before) {
      std::string text = std::string(static_cast<size_t>(before), 'x') +
                         c.middle + (c.length > 0 ? behind : "");
      EXPECT_EQ(before + c.length, quote_length(text.c_str()))
          << c.name << " after " << before;
    }
  }
}

TEST(QuoteText, Utf8Validity) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xEF\xBF\xBF", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC1\xBF", false},          // overlong two-byte
      {"\xE0\x9F\xBF", false},      // overlong three-byte
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte
      {"\xED\xBF\xBF", false},      // surrogate
      {"\xF5\x80\x80\x80", false},  // lead byte past the range
      {"\x80", false},              // lone continuation
      {"\xE2\x82", false},          // cut at the end
      {"\xE2\x28\xA1", false},      // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.valid, is_utf8(c.bytes.data(), c.bytes.size())) << c.bytes;
  }
}

}  // namespace
