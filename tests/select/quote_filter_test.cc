#include "select/quote_filter.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "run/state.h"
#include "test_support.h"

namespace {

// Puts `line` (as the quote file holds it) into line_buffer as
// read_quote_text leaves it, and asks quote_fits.
bool fits(const QuoteFilter& filter, const std::string& line) {
  bool preformatted = !line.empty() && line[0] == '`';
  std::string held = preformatted ? line.substr(1) : "  " + line;
  EXPECT_LT(held.size(), sizeof line_buffer);
  memcpy(line_buffer, held.c_str(), held.size() + 1);
  return quote_fits(filter, preformatted);
}

QuoteFilter text_filter(const char* author, const char* query) {
  QuoteFilter filter;
  snprintf(filter.author, sizeof filter.author, "%s", author);
  snprintf(filter.query, sizeof filter.query, "%s", query);
  return filter;
}

TEST(QuoteFilter, ContainsIgnoresTheCaseOfAsciiLettersOnly) {
  const struct {
    const char* text;
    const char* part;
    bool contained;
  } cases[] = {
      {"Still waters", "", true},
      {"", "", true},
      {"", "a", false},
      {"Still waters", "still", true},
      {"Still waters", "WATERS", true},
      {"Still waters", "l w", true},
      {"Still waters", "watersx", false},
      {"Still waters", "tl", false},
      {"aab", "ab", true},  // a false start is retried one byte on
      {"CAF\xC3\x89", "caf\xC3\xA9", false},  // É is not é
      {"caf\xC3\xA9", "CAF\xC3\xA9", true},
      {"[@`{", "[@`{", true},  // beside the letters, not folded into them
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.part);
    EXPECT_EQ(contains_text(c.text, c.part), c.contained);
  }
}

TEST(QuoteFilter, AuthorAndQueryMatchTheQuoteAsItsJsonReadsIt) {
  const struct {
    const char* line;
    const char* author;
    const char* query;
    bool fits;
  } cases[] = {
      {"Still waters run deep. ` Old proverb", "proverb", "", true},
      {"Still waters run deep. ` Old proverb", "OLD", "", true},
      {"Still waters run deep. ` Old proverb", "waters", "", false},
      {"Still waters run deep.", "a", "", false},  // no author
      {"Words ` ", "", "", true},
      {"Words ` ", "x", "", false},
      // The query looks at the text and the author, not across them.
      {"Still waters ` Old proverb", "", "waters", true},
      {"Still waters ` Old proverb", "", "proverb", true},
      {"Still waters ` Old proverb", "", "waters old", false},
      {"Still waters ` Old proverb", "", "waters ` old", false},
      // Lines joined by one space; an author's lines by a line feed.
      {"Still^waters", "", "still waters", true},
      {"Still^waters", "", "still^waters", false},
      {"W ` One ` Two", "one\ntwo", "", true},
      {"W ` One^Two", "", "one\ntwo", true},
      {"W ` One^Two", "one two", "", false},
      {"up`^down", "", "up^down", true},
      {"up`^down", "", "`", false},
      // A dash is U+2014.
      {"now--then", "", "now\xE2\x80\x94then", true},
      {"now--then", "", "--", false},
      // Windows-1252 read as such, UTF-8 as it is.
      {"caf\xE9 ` Zo\xEB", "zo\xC3\xAB", "CAF\xC3\xA9", true},
      {"caf\xE9", "", "caf\xE9", false},
      {"\x93Quoted\x94", "", "\xE2\x80\x9Cquoted\xE2\x80\x9D", true},
      {"caf\xC3\xA9", "", "caf\xC3\xA9", true},
      {"caf\xC3\xA9", "", "\xC3\x83", false},
      // A preformatted line, its backtick gone.
      {"`  x = 1 ` Book", "book", "x = 1", true},
      {"`  x = 1", "", "`", false},
      // Both: each must hold.
      {"Still waters ` Old proverb", "proverb", "still", true},
      {"Still waters ` Old proverb", "proverb", "deep", false},
      {"Still waters ` Old proverb", "someone", "still", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.line << " / " << c.author << " / " << c.query);
    test::CleanState clean;
    QuoteFilter filter = text_filter(c.author, c.query);
    EXPECT_EQ(is_filtered(filter), c.author[0] != '\0' || c.query[0] != '\0');
    EXPECT_EQ(fits(filter, c.line), c.fits);
  }
}

TEST(QuoteFilter, LengthBoundsCombineWithTheTexts) {
  const struct {
    int32_t min_length;
    int32_t max_length;
    const char* query;
    bool fits;
  } cases[] = {
      {0, INT32_MAX, "", true},      {12, 12, "", true},
      {13, INT32_MAX, "", false},    {0, 11, "", false},
      {0, 12, "waters", true},       {13, INT32_MAX, "waters", false},
      {0, INT32_MAX, "deep", false}, {0, 11, "proverb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.min_length << ".." << c.max_length << " / " << c.query);
    test::CleanState clean;
    QuoteFilter filter = text_filter("", c.query);
    filter.min_length = c.min_length;
    filter.max_length = c.max_length;
    // "Still waters" is 12 characters; the author counts none.
    EXPECT_EQ(fits(filter, "Still waters ` Old proverb"), c.fits);
  }
}

// The longest texts the filter holds, matched whole.
TEST(QuoteFilter, LongestTextsMatch) {
  test::CleanState clean;
  std::string words(filter_text_size - 1, 'w');
  QuoteFilter filter = text_filter(words.c_str(), words.c_str());
  EXPECT_TRUE(fits(filter, "x" + words + " ` " + words + "y"));
  EXPECT_FALSE(fits(filter, "x" + words + " ` " + words.substr(1)));
}

}  // namespace
