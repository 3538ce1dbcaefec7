#include "store/quote_text.h"

#include <string.h>

#include "platform/platform.h"
#include "run/report.h"

int read_first_character() {
  // A UTF-8 byte order mark at the very start of the file says how the text
  // is written: no part of quote 0. The index keeps the file's own offsets.
  bool file_start = text_position(quote_file) == 0;
  int first = text_get(quote_file);
  if (first != 0xEF || !file_start) {
    return first;
  }
  // Both read whatever they are: a text that is no mark is read again.
  int second = text_get(quote_file);
  int third = text_get(quote_file);
  if (second == 0xBB && third == 0xBF) {
    first = text_get(quote_file);
    // The mark alone is one empty line, as the index counts it.
    return first < 0 && !text_failed(quote_file) ? '\n' : first;
  }
  text_seek(quote_file, 0);
  return text_get(quote_file);
}

bool read_quote_rest(int first) {
  size_t length = 0;
  bool preformatted = first == '`';
  if (preformatted) {
    length = text_read_piece(quote_file, line_buffer, preformatted_rest_limit);
  } else {
    line_buffer[0] = ' ';
    line_buffer[1] = ' ';
    line_buffer[2] = static_cast<char>(first);
    length = 3;
    // An empty line has no rest; reading on would only fetch the next line.
    if (first != '\n') {
      length +=
          text_read_piece(quote_file, line_buffer + 3, ordinary_rest_limit);
    }
  }
  line_buffer[length] = '\0';
  char* feed = strchr(line_buffer, '\n');
  if (feed) {
    *feed = '\0';
  }
  return preformatted;
}

uint64_t fnv1a(uint64_t hash, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<unsigned char>(text[i])) * fnv_prime;
  }
  return hash;
}

uint64_t quote_id(bool preformatted) {
  // The reader has dropped the backtick, or put the indent in front.
  const char* text = preformatted ? line_buffer : line_buffer + 2;
  uint64_t hash =
      preformatted ? fnv1a(fnv_offset_basis, "`", 1) : fnv_offset_basis;
  // To the terminator in one loop: every answer hashes its line.
  for (; *text != '\0'; ++text) {
    hash = (hash ^ static_cast<unsigned char>(*text)) * fnv_prime;
  }
  return hash;
}

bool read_quote_text() {
  int first = read_first_character();
  if (first < 0) {
    fail("\nerror reading %s", quote_path);
  }
  return read_quote_rest(first);
}

namespace {

// The length of the well-formed UTF-8 sequence at `text`, or 0.
size_t utf8_sequence(const unsigned char* text, size_t left) {
  unsigned char lead = text[0];
  if (lead < 0x80) {
    return 1;
  }
  size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // overlong
    high = lead == 0xED ? 0x9F : 0xBF;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;   // overlong
    high = lead == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
  } else {
    return 0;
  }
  if (left < length || text[1] < low || text[1] > high) {
    return 0;
  }
  for (size_t i = 2; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

// The characters of the quote's lines, as quote_length counts them.
int32_t count_characters(const char* text, bool utf8) {
  int32_t count = 0;
  for (const char* at = text; *at != '\0';) {
    if ((at[0] == '`' && at[1] == '^') || (at[0] == '-' && at[1] == '-')) {
      ++count;  // a caret, a dash
      at += 2;
    } else if (at[0] == ' ' && at[1] == '`' && at[2] == ' ') {
      break;  // the author
    } else {
      // A caret joins two lines with one space, as itself. A UTF-8
      // sequence counts once, at its lead byte.
      count += !utf8 || (static_cast<unsigned char>(*at) & 0xC0) != 0x80;
      ++at;
    }
  }
  return count;
}

typedef signed char SignedBytes16 __attribute__((vector_size(16)));

// Marks the bytes of 16 that the count looks at: a backquote, a hyphen, or one
// of 0x80 and above; with `carets`, a caret too (what a reading looks at).
template <bool carets>
void count_bytes(Words2& marks, const char* at) {
  Bytes16 bytes;
  load_bytes16(bytes, at);
  auto marked = (bytes == '`') | (bytes == '-') |
                (reinterpret_cast<SignedBytes16>(bytes) < 0);
  if (carets) {
    marked |= bytes == '^';
  }
  marks = reinterpret_cast<Words2>(marked);
}

// The first byte count_bytes marks in text[at..size), or size, 32 bytes at a
// time (find_marked): a line has few, and a C library's strstr or memchr may
// go a byte or a word at a time (musl).
template <bool carets = false>
size_t find_count_byte(const char* text, size_t at, size_t size) {
  return find_marked(text, at, size, count_bytes<carets>, [](char c) {
    return c == '`' || c == '-' || (carets && c == '^') ||
           static_cast<unsigned char>(c) >= 0x80;
  });
}

}  // namespace

bool is_utf8_counting(const char* text, size_t length, size_t& extra) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  extra = 0;
  for (size_t i = 0; i < length;) {
    // ASCII, most of most lines, passes eight bytes at a time.
    uint64_t word = 0;
    if (i + sizeof word <= length) {
      memcpy(&word, bytes + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    size_t sequence = utf8_sequence(bytes + i, length - i);
    if (sequence == 0) {
      return false;
    }
    if (sequence > 1) {
      extra += sequence - 1;
    }
    i += sequence;
  }
  return true;
}

bool is_utf8(const char* text, size_t length) {
  size_t extra = 0;
  return is_utf8_counting(text, length, extra);
}

int32_t quote_length(const char* text) {
  // Most lines are ASCII before their author, and there every byte is one
  // character in either character set: the count is their number less one
  // for each two-byte markup. One pass finds the markup, the author and any
  // other byte; a line with other bytes before its author is counted the
  // long way.
  size_t size = strlen(text);
  size_t markup = 0;
  for (size_t at = find_count_byte(text, 0, size); at < size;
       at = find_count_byte(text, at, size)) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      return count_characters(text, is_utf8(text, size));
    }
    // The byte behind is the terminator at worst.
    char next = text[at + 1];
    if ((c == '`' && next == '^') || (c == '-' && next == '-')) {
      ++markup;
      at += 2;
    } else if (c == '`' && next == ' ' && at > 0 && text[at - 1] == ' ') {
      size = at - 1;  // the author
      break;
    } else {
      ++at;
    }
  }
  return static_cast<int32_t>(size - markup);
}

namespace {

// Windows-1252's bytes 0x80..0x9F.
constexpr uint16_t windows_1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

uint32_t windows_1252_code_point(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? windows_1252_high[c - 0x80] : c;
}

size_t utf8_bytes(uint32_t code, char (&bytes)[4]) {
  size_t length = 0;
  if (code < 0x80) {
    bytes[length++] = static_cast<char>(code);
  } else if (code < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | code >> 6);
    bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes[length++] = static_cast<char>(0xE0 | code >> 12);
    bytes[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  bytes[length] = '\0';
  return length;
}

namespace {

// Writes the UTF-8 bytes of `code` at `out`; returns where they end.
char* put_code_point(uint32_t code, char* out) {
  char bytes[4];
  size_t length = utf8_bytes(code, bytes);
  memcpy(out, bytes, length);
  return out + length;
}

}  // namespace

void read_quote_as_json(const char* text, QuoteReading& reading,
                        bool line_feeds) {
  // Whether the line is UTF-8 is asked at its first byte of 0x80 or above:
  // most lines have none, and a filter reads every line of the file.
  enum { unknown, utf8, windows_1252 } character_set = unknown;
  size_t size = strlen(text);
  char* out = reading.text;
  reading.author_at = 0;
  // Runs of bytes that are no markup's are copied whole; markup starts at a
  // backquote, a caret or a hyphen, and an author mark is found at its
  // backquote, behind a space of the run.
  for (size_t at = 0, run = 0; at < size;) {
    size_t next = find_count_byte<true>(text, at, size);
    memcpy(out, text + at, next - at);
    out += next - at;
    at = next;
    if (at == size) {
      break;
    }
    // The markup as the API's writer reads it (render/json_quote), in its
    // order at each place: an escaped caret, a caret, an author mark, a
    // dash.
    const char* p = text + at;
    bool in_author = reading.author_at != 0;
    if (p[0] == '`' && p[1] == '^') {
      *out++ = '^';
      at += 2;
    } else if (p[0] == '^') {
      *out++ = in_author || line_feeds ? '\n' : ' ';
      ++at;
    } else if (p[0] == '`' && at > run && p[-1] == ' ' && p[1] == ' ') {
      out[-1] = in_author ? '\n' : '\0';  // in place of the space
      if (!in_author) {
        reading.author_at = static_cast<size_t>(out - reading.text);
      }
      at += 2;
    } else if (p[0] == '-' && p[1] == '-') {
      out = put_code_point(0x2014, out);
      at += 2;
    } else if (static_cast<unsigned char>(p[0]) < 0x80) {
      *out++ = p[0];  // a lone backquote or hyphen
      ++at;
    } else {
      if (character_set == unknown) {
        character_set = is_utf8(text, size) ? utf8 : windows_1252;
      }
      unsigned char c = static_cast<unsigned char>(p[0]);
      if (character_set == utf8) {
        *out++ = static_cast<char>(c);
      } else {
        out = put_code_point(windows_1252_code_point(c), out);
      }
      ++at;
    }
    run = at;
  }
  *out = '\0';
  reading.end = static_cast<size_t>(out - reading.text);
}
