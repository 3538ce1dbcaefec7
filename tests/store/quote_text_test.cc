#include "store/quote_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "render/json_quote.h"
#include "test_support.h"

namespace {

// What a reading holds: the lines joined by one space, and the author after
// a "|" (none: no "|").
std::string reading_of(const std::string& text) {
  static QuoteReading reading;
  read_quote_as_json(text.c_str(), reading);
  std::string shown = reading.text;
  if (reading.author_at != 0) {
    shown += "|" + std::string(reading.text + reading.author_at);
  }
  return shown;
}

// A JSON string's value from `at` (just behind its opening quote), as UTF-8;
// `at` ends behind its closing quote.
std::string json_string(const std::string& json, size_t& at) {
  std::string value;
  while (json[at] != '"') {
    char c = json[at++];
    if (c != '\\') {
      value += c;
      continue;
    }
    char escaped = json[at++];
    if (escaped == 'u') {
      unsigned code =
          static_cast<unsigned>(std::stoul(json.substr(at, 4), nullptr, 16));
      at += 4;
      char bytes[4] = {};
      value.append(bytes, utf8_bytes(code, bytes));
    } else {
      const std::string from = "bfnrt\"\\/";
      const std::string to = "\b\f\n\r\t\"\\/";
      value += to.at(from.find(escaped));
    }
  }
  ++at;
  return value;
}

// What the API's JSON for `text` reads as, in reading_of's form.
std::string json_reading_of(const std::string& text) {
  std::string json =
      test::capture_stdout([&] { write_quote_members(text.c_str(), false); });
  std::string shown;
  size_t at = json.find('[') + 1;
  bool first = true;
  while (json[at] == '"') {
    ++at;
    shown += (first ? "" : " ") + json_string(json, at);
    first = false;
    at += json[at] == ',' ? 2u : 0u;
  }
  size_t author = json.find("\"author\": ", at) + 10;
  if (json[author] == '"') {
    ++author;
    shown += "|" + json_string(json, author);
  }
  return shown;
}

struct Case {
  const char* name;
  std::string text;
  std::string reading;
};

const Case reading_cases[] = {
    {"plain", "Hello", "Hello"},
    {"empty", "", ""},
    {"carets join by one space", "a^b^^c", "a b  c"},
    {"escaped caret", "up`^down", "up^down"},
    {"dash", "now--then", "now\xE2\x80\x94then"},
    {"three hyphens", "a---b", "a\xE2\x80\x94-b"},
    {"author", "Words ` Someone", "Words|Someone"},
    {"caret in the author", "Words ` Some^one", "Words|Some\none"},
    {"second author mark", "Words ` One ` Two", "Words|One\nTwo"},
    {"empty author", "Words ` ", "Words|"},
    {"author only", " ` Anon", "|Anon"},
    {"dash in the author", "W ` A--B",
     "W|A\xE2\x80\x94"
     "B"},
    {"no mark without both spaces", "a `b` c", "a `b` c"},
    {"a mark's space starts no second mark", "a ` ` b", "a|` b"},
    {"a further mark", "a ` b ` ` c", "a|b\n` c"},
    {"space before an escaped caret", "a `^b", "a ^b"},
    {"two backquotes before a caret", "a``^b", "a`^b"},
    {"mark after a dash", "x-- ` y", "x\xE2\x80\x94|y"},
    {"lone backquote and hyphen", "`a -b` c-", "`a -b` c-"},
    {"mark at the start", " ` x", "|x"},
    {"runs longer than 32 bytes",
     "0123456789012345678901234567890123456789^0123456789012345678901234567"
     "89 ` abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz--",
     "0123456789012345678901234567890123456789 01234567890123456789012345678"
     "9|abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\xE2\x80\x94"},
    {"UTF-8 passes", "caf\xC3\xA9 ` Zo\xC3\xAB", "caf\xC3\xA9|Zo\xC3\xAB"},
    {"Windows-1252", "caf\xE9 ` \x93Q\x94",
     "caf\xC3\xA9|\xE2\x80\x9CQ\xE2\x80\x9D"},
    {"one bad byte makes the line Windows-1252", "\xC3\xA9 \xE9",
     "\xC3\x83\xC2\xA9 \xC3\xA9"},
    {"unassigned byte is its C1 control",
     "a\x81"
     "b",
     "a\xC2\x81"
     "b"},
    {"euro and dash bytes", "\x80 \x97", "\xE2\x82\xAC \xE2\x80\x94"},
    {"control characters stay", "a\tb", "a\tb"},
};

TEST(QuoteText, ReadsTheQuoteAsItsJson) {
  for (const Case& c : reading_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reading_of(c.text), c.reading);
    // The same as the API's writer gives it.
    EXPECT_EQ(json_reading_of(c.text), c.reading);
  }
}

// The longest line the buffer holds, every byte one that grows most.
TEST(QuoteText, ReadingHoldsTheLongestLine) {
  for (char byte : {'\x93', '-'}) {
    std::string text(line_buffer_size, byte);
    std::string reading = reading_of(text);
    EXPECT_EQ(reading.size(),
              byte == '-' ? line_buffer_size / 2 * 3 : line_buffer_size * 3);
  }
}

TEST(QuoteText, Windows1252Codes) {
  const struct {
    unsigned char byte;
    uint16_t code;
  } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x97, 0x2014},
               {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const auto& c : cases) {
    EXPECT_EQ(windows_1252_code_point(c.byte), c.code) << int{c.byte};
  }
}

// FNV-1a's published 64-bit vectors, then a quote's id from the line as
// read_quote_text leaves it: the indent is not the line's, a preformatted
// line's backtick is.
TEST(QuoteText, IdIsFnv1aOfTheStoredLine) {
  const struct {
    const char* text;
    uint64_t hash;
  } vectors[] = {{"", 0xCBF29CE484222325u},
                 {"a", 0xAF63DC4C8601EC8Cu},
                 {"foobar", 0x85944171F73967E8u}};
  for (const auto& c : vectors) {
    EXPECT_EQ(fnv1a(fnv_offset_basis, c.text, strlen(c.text)), c.hash)
        << c.text;
  }
  const struct {
    const char* held;  // line_buffer
    bool preformatted;
    const char* line;  // as stored
  } ids[] = {
      {"  Still waters ` Proverb", false, "Still waters ` Proverb"},
      {"  ", false, ""},
      {"  x^y", true, "`  x^y"},
      {"caf\xE9", true, "`caf\xE9"},
  };
  for (const auto& c : ids) {
    SCOPED_TRACE(c.line);
    test::CleanState clean;
    snprintf(line_buffer, sizeof line_buffer, "%s", c.held);
    uint64_t id = quote_id(c.preformatted);
    EXPECT_EQ(id, fnv1a(fnv_offset_basis, c.line, strlen(c.line)));
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(id));
    EXPECT_EQ(hex, test::quote_id(c.line));
  }
}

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
    // ASCII passes eight bytes at a time: the same verdict and the same count
    // of continuation bytes wherever the sequence stands behind it.
    for (size_t before = 0; before <= 17; ++before) {
      std::string text = std::string(before, 'x') + c.bytes + "tail";
      size_t extra = 99;
      EXPECT_EQ(c.valid, is_utf8_counting(text.data(), text.size(), extra))
          << before << " bytes before " << c.bytes;
      // In valid text every byte of the form 10xxxxxx continues a sequence.
      size_t continuations = 0;
      for (char b : c.bytes) {
        continuations += (static_cast<unsigned char>(b) & 0xC0) == 0x80;
      }
      if (c.valid) {
        EXPECT_EQ(continuations, extra)
            << before << " bytes before " << c.bytes;
      }
    }
  }
}

}  // namespace
