#include "render/json_quote.h"

#include <stdint.h>
#include <string.h>

#include "platform/platform.h"
#include "render/decimal.h"
#include "run/output.h"
#include "store/quote_text.h"

namespace {

// U+2014 EM DASH in UTF-8: the page's dash byte 0x97 read as Windows-1252.
constexpr char em_dash[] = "\xE2\x80\x94";

constexpr char hex_digits[] = "0123456789abcdef";

void write_unicode_escape(unsigned code) {
  char escape[7] = {'\\',
                    'u',
                    '0',
                    '0',
                    hex_digits[(code >> 4) & 0xF],
                    hex_digits[code & 0xF],
                    '\0'};
  put_text(escape);
}

// A control character as JSON spells it.
void write_control(unsigned char c) {
  // The five that JSON gives a letter, and their letters.
  constexpr char lettered[] = "\b\f\n\r\t";
  constexpr char letters[] = "bfnrt";
  const char* at = c != '\0' ? strchr(lettered, c) : nullptr;
  if (!at) {
    write_unicode_escape(c);
    return;
  }
  put_char('\\');
  put_char(letters[at - lettered]);
}

// One Windows-1252 byte of 0x80 or above as UTF-8; a C1 control escaped, so
// that no invisible control reaches a widget raw.
void write_windows_1252(unsigned char c) {
  uint32_t code = windows_1252_code_point(c);
  if (code < 0xA0) {
    write_unicode_escape(code);
    return;
  }
  char bytes[4];
  utf8_bytes(code, bytes);
  put_text(bytes);
}

constexpr uint64_t each_byte = 0x0101010101010101u;
constexpr uint64_t top_bits = 0x8080808080808080u;

// Whether a byte of `word` below 0x80 is below `n`: found by its borrow.
bool any_byte_below(uint64_t word, unsigned n) {
  return ((word - each_byte * n) & ~word & top_bits) != 0;
}

// Whether one of the eight bytes at `at` needs more than itself in JSON: a
// control, '"', '\\', or (in a line that is not UTF-8) a byte of 0x80 and
// above. A byte equal to `b` is a byte below 1 of the word XOR b.
bool needs_escape(const char* at, bool utf8) {
  uint64_t word;
  memcpy(&word, at, sizeof word);
  return any_byte_below(word, 0x20) ||
         any_byte_below(word ^ (each_byte * '"'), 1) ||
         any_byte_below(word ^ (each_byte * '\\'), 1) ||
         (!utf8 && (word & top_bits) != 0);
}

}  // namespace

void write_json_characters(const char* text, size_t length, bool utf8) {
  // Bytes that pass as they are go out in runs, found eight at a time.
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    while (i + 8 <= length && !needs_escape(text + i, utf8)) {
      i += 8;
    }
    if (i == length) {
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool plain = c >= 0x20 && c != '"' && c != '\\' && (c < 0x80 || utf8);
    if (plain) {
      continue;
    }
    put_bytes(text + run, i - run);
    run = i + 1;
    if (c == '"' || c == '\\') {
      put_char('\\');
      put_char(static_cast<char>(c));
    } else if (c < 0x20) {
      write_control(c);
    } else {
      write_windows_1252(c);
    }
  }
  put_bytes(text + run, length - run);
}

void write_quote_members(const char* text, bool preformatted) {
  size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  size_t extra = 0;
  bool utf8 = is_utf8_counting(text, length, extra);
  bool in_author = false;
  // The length as quote_length counts it, from what this walk sees: the
  // lines' bytes, less one for each two-byte markup (an escaped caret, a
  // dash) and the bytes of UTF-8 sequences beyond their first.
  const char* lines_end = nullptr;
  size_t shortened = 0;
  put_text("\"lines\": [\"");
  // `run` starts the bytes not yet written; markup is written in its place.
  const char* run = text;
  const char* p = text;
  while (*p != '\0') {
    const char* markup = nullptr;
    size_t markup_size = 0;
    if (p[0] == '`' && p[1] == '^') {
      markup = "^";  // the escaped caret is shown, its backtick is not
      markup_size = 2;
    } else if (p[0] == '^') {
      markup = in_author ? "\\n" : "\", \"";
      markup_size = 1;
    } else if (p[0] == ' ' && p[1] == '`' && p[2] == ' ') {
      // Further author marks start further lines of the attribution.
      markup = in_author ? "\\n" : "\"], \"author\": \"";
      markup_size = 3;
      if (!in_author) {
        lines_end = p;
      }
      in_author = true;
    } else if (p[0] == '-' && p[1] == '-') {
      markup = em_dash;
      markup_size = 2;
    } else {
      ++p;
      continue;
    }
    write_json_characters(run, static_cast<size_t>(p - run), utf8);
    put_text(markup);
    if (!in_author && markup_size == 2) {
      ++shortened;
    }
    p += markup_size;
    run = p;
  }
  if (!lines_end) {
    lines_end = p;
  }
  // Only a line with UTF-8 sequences looks at its author's bytes again.
  if (utf8 && extra > 0) {
    for (const char* at = lines_end; *at != '\0'; ++at) {
      extra -= (static_cast<unsigned char>(*at) & 0xC0) == 0x80 ? 1 : 0;
    }
  }
  size_t characters =
      static_cast<size_t>(lines_end - text) - shortened - (utf8 ? extra : 0);
  write_json_characters(run, static_cast<size_t>(p - run), utf8);
  put_text(in_author ? "\"" : "\"], \"author\": null");
  put_text(preformatted ? ", \"preformatted\": true"
                        : ", \"preformatted\": false");
  put_text(", \"length\": ");
  write_decimal(static_cast<int64_t>(characters));
}
