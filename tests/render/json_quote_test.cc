#include "render/json_quote.h"

#include <gtest/gtest.h>

#include <string>

#include "store/quote_text.h"
#include "test_support.h"

namespace {

// The members up to "preformatted"; the "length" member that ends them is
// checked here to be quote_length's count.
std::string members(const std::string& text, bool preformatted = false) {
  std::string written = test::capture_stdout(
      [&] { write_quote_members(text.c_str(), preformatted); });
  std::string length =
      ", \"length\": " + std::to_string(quote_length(text.c_str()));
  size_t at =
      written.size() >= length.size() ? written.size() - length.size() : 0;
  EXPECT_EQ(length, written.substr(at)) << text;
  return written.substr(0, at);
}

std::string characters(const std::string& text, bool utf8) {
  return test::capture_stdout(
      [&] { write_json_characters(text.data(), text.size(), utf8); });
}

struct Case {
  const char* name;
  std::string text;
  std::string json;  // the lines and author members
};

// The quote's markup read into lines and an author, never wrapped.
TEST(JsonQuote, MarkupBecomesLinesAndAuthor) {
  const Case cases[] = {
      {"plain", "Hello", R"("lines": ["Hello"], "author": null)"},
      {"empty", "", R"("lines": [""], "author": null)"},
      {"caret", "The early bird^the second mouse",
       R"("lines": ["The early bird", "the second mouse"], "author": null)"},
      {"leading and double carets", "^a^^b",
       R"("lines": ["", "a", "", "b"], "author": null)"},
      {"escaped caret", "up`^down", R"("lines": ["up^down"], "author": null)"},
      {"two backticks before a caret keep one", "a``^b",
       R"("lines": ["a`^b"], "author": null)"},
      {"backtick elsewhere is text", "a`b ` c`d",
       R"("lines": ["a`b"], "author": "c`d")"},
      {"author", "Still waters run deep. ` Old proverb",
       R"("lines": ["Still waters run deep."], "author": "Old proverb")"},
      {"author only", " ` Anonymous",
       R"("lines": [""], "author": "Anonymous")"},
      {"empty author", "Words ` ", R"("lines": ["Words"], "author": "")"},
      {"caret in the author", "Words ` Someone^in a letter",
       R"("lines": ["Words"], "author": "Someone\nin a letter")"},
      {"second author mark", "Words ` First ` Second",
       R"("lines": ["Words"], "author": "First\nSecond")"},
      {"no mark without both spaces", "a `b` c",
       R"("lines": ["a `b` c"], "author": null)"},
      {"dash", "then--now",
       "\"lines\": [\"then\xE2\x80\x94now\"], "
       "\"author\": null"},
      {"three hyphens", "a---b",
       "\"lines\": [\"a\xE2\x80\x94-b\"], "
       "\"author\": null"},
      {"dash in the author", "x ` A--B",
       "\"lines\": [\"x\"], \"author\": \"A\xE2\x80\x94"
       "B\""},
      {"hyphens split by a caret stay", "a-^-b",
       R"("lines": ["a-", "-b"], "author": null)"},
      {"spaces are kept", "  two  spaces  ",
       R"("lines": ["  two  spaces  "], "author": null)"},
      {"HTML stays text", "<b>bold</b> & \"quoted\"",
       R"("lines": ["<b>bold</b> & \"quoted\""], "author": null)"},
      {"backslash and tab", "a\\b\tc",
       R"("lines": ["a\\b\tc"], "author": null)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.json + ", \"preformatted\": false", members(c.text)) << c.name;
  }
}

TEST(JsonQuote, PreformattedKeepsSpacesAndReadsTheSameMarkup) {
  EXPECT_EQ(R"("lines": ["    *", "   ***"], "author": "Art", )"
            R"("preformatted": true)",
            members("    *^   *** ` Art", true));
}

// A line that is well-formed UTF-8 passes unchanged; any other is read as
// Windows-1252, the page's character set.
TEST(JsonQuote, CharacterSetOfALine) {
  const Case cases[] = {
      {"UTF-8 passes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Windows-1252 letters", "caf\xE9 na\xEFve", "caf\xC3\xA9 na\xC3\xAFve"},
      {"Windows-1252 high range", "\x80\x85\x93q\x94\x96\x97\x99\x9F",
       "\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x93"
       "\xE2\x80\x94\xE2\x84\xA2\xC5\xB8"},
      {"unassigned bytes are C1 controls, escaped", "\x81\x8D\x8F\x90\x9D",
       "\\u0081\\u008d\\u008f\\u0090\\u009d"},
      {"non-breaking space and y-umlaut", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // One stray byte makes the whole line Windows-1252, its UTF-8 too.
      {"mixed line is Windows-1252", "\xC3\xA9 \xE9",
       "\xC3\x83\xC2\xA9 \xC3\xA9"},
      {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80",
       "\xC3\xB4\\u0090\xE2\x82\xAC\xE2\x82\xAC"},
      {"cut sequence", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ("\"lines\": [\"" + c.json +
                  "\"], \"author\": null, \"preformatted\": false",
              members(c.text))
        << c.name;
  }
  // The dash is U+2014 in a Windows-1252 line too.
  EXPECT_EQ(
      "\"lines\": [\"\xC3\xA9\xE2\x80\x94\"], \"author\": null, "
      "\"preformatted\": false",
      members("\xE9--"));
}

// Every byte of 0x80..0x9F alone, against Windows-1252 as its code page
// defines it (the Unicode consortium's cp1252 mapping). The five bytes it
// leaves undefined stand for the C1 control of the same number, escaped.
TEST(JsonQuote, EveryWindows1252ByteFrom0x80To0x9F) {
  const char* const shown[32] = {
      "\u20AC",  "\\u0081", "\u201A", "\u0192",   // 0x80
      "\u201E",  "\u2026",  "\u2020", "\u2021",   // 0x84
      "\u02C6",  "\u2030",  "\u0160", "\u2039",   // 0x88
      "\u0152",  "\\u008d", "\u017D", "\\u008f",  // 0x8C
      "\\u0090", "\u2018",  "\u2019", "\u201C",   // 0x90
      "\u201D",  "\u2022",  "\u2013", "\u2014",   // 0x94
      "\u02DC",  "\u2122",  "\u0161", "\u203A",   // 0x98
      "\u0153",  "\\u009d", "\u017E", "\u0178",   // 0x9C
  };
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    EXPECT_EQ(characters(std::string(1, static_cast<char>(byte)), false),
              shown[byte - 0x80]);
  }
}

TEST(JsonQuote, EscapesWhatJsonRequires) {
  EXPECT_EQ("\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7F/",
            characters("\"\\\b\f\n\r\t\x01\x1F\x7F/", true));
  // Escapes and conversions among plain runs, in order.
  EXPECT_EQ(
      "a\\\"b\xC3\xA9"
      "c",
      characters("a\"b\xE9"
                 "c",
                 false));
  EXPECT_EQ(
      "a\\\"b\xC3\xA9"
      "c",
      characters("a\"b\xC3\xA9"
                 "c",
                 true));
}

// Plain bytes pass eight at a time: a byte to escape is found wherever it
// stands in a line, near a word's edge or in the last few bytes, and the
// bytes on both sides go out whole. Bytes of 0x80 and above are plain in a
// UTF-8 line only; the bytes beside each limit pass.
TEST(JsonQuote, EscapesFoundAtEveryPlace) {
  const struct {
    char byte;
    bool utf8;
    std::string json;
  } cases[] = {
      {'"', true, "\\\""},        {'\\', false, "\\\\"},
      {'\n', true, "\\n"},        {'\x1F', true, "\\u001f"},
      {'\x01', false, "\\u0001"}, {'\xE9', false, "\xC3\xA9"},
      {'\x7F', false, "\x7F"},    {' ', true, " "},
      {'!', false, "!"},          {'#', true, "#"},
      {'[', false, "["},          {']', true, "]"},
  };
  for (const auto& c : cases) {
    for (size_t length = 1; length <= 19; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = c.byte;
        std::string want = text.substr(0, at) + c.json + text.substr(at + 1);
        ASSERT_EQ(want, characters(text, c.utf8))
            << "byte " << int(static_cast<unsigned char>(c.byte)) << " at "
            << at << " of " << length;
      }
    }
  }
  // A UTF-8 line's sequence passes whole across a word's edge.
  std::string text = "abcdef\xC3\xA9ghij";
  EXPECT_EQ(text, characters(text, true));
}

}  // namespace
