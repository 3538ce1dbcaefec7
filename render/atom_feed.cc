#include "render/atom_feed.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "run/state.h"
#include "select/shuffle.h"
#include "store/quote_text.h"

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// U+FFFD, in place of what XML 1.0 does not allow in a document.
constexpr char replacement[] = "\xEF\xBF\xBD";

// Writes `length` bytes of UTF-8 `text` as XML character data: the markup
// characters escaped, and the control characters XML 1.0 forbids (and
// U+FFFE, U+FFFF) replaced.
void write_xml_text(const char* text, size_t length) {
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const char* instead = nullptr;
    size_t skipped = 1;
    if (c == '&') {
      instead = "&amp;";
    } else if (c == '<') {
      instead = "&lt;";
    } else if (c == '>') {
      instead = "&gt;";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      instead = replacement;
    } else if (c == 0xEF && i + 2 < length &&
               static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      instead = replacement;
      skipped = 3;
    } else {
      continue;
    }
    fwrite(text + run, 1, i - run, stdout);
    fputs(instead, stdout);
    i += skipped - 1;
    run = i + 1;
  }
  fwrite(text + run, 1, length - run, stdout);
}

// Writes a name-based URN for `name`: a UUID of version 8 (RFC 9562) made
// of two FNV-1a hashes of it, mixed (mix64) so that names that differ in
// their last bytes get unlike UUIDs.
void write_urn(const char* name) {
  size_t length = strlen(name);
  uint64_t high = fnv1a(fnv_offset_basis, name, length);
  uint64_t low = mix64(fnv1a(high, name, length));
  high = mix64(high);
  high = (high & ~uint64_t{0xF000}) | 0x8000;              // version 8
  low = (low & ~(uint64_t{3} << 62)) | uint64_t{2} << 62;  // the variant
  char urn[] = "urn:uuid:xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  char* digit = urn + 9;
  for (int i = 0; i < 32; ++i) {
    if (*digit == '-') {
      ++digit;
    }
    uint64_t word = i < 16 ? high : low;
    *digit++ = hex_digits[(word >> (60 - 4 * (i % 16))) & 0xF];
  }
  fputs(urn, stdout);
}

// "daily/NAME/DATE" or "daily//DATE": what an id is made from. 64: the
// longest such name and its terminator.
constexpr size_t id_name_size = 64;

void write_id(const char* collection, const char* date) {
  char name[id_name_size];
  int written = snprintf(name, sizeof name, "dictorn/daily/%s/%s", collection,
                         date ? date : "");
  if (written < 0 || static_cast<size_t>(written) >= sizeof name) {
    name[0] = '\0';  // cannot be: a name and a date fit
  }
  fputs("<id>", stdout);
  write_urn(name);
  fputs("</id>\n", stdout);
}

void write_updated(const char* date) {
  fputs("<updated>", stdout);
  fputs(date, stdout);
  fputs("T00:00:00Z</updated>\n", stdout);
}

// The first words of `text`: up to feed_title_bytes, cut at a space.
void write_title(const char* text, const char* date) {
  while (*text == ' ' || *text == '\t') {
    ++text;
  }
  size_t length = strlen(text);
  bool cut = length > feed_title_bytes;
  if (cut) {
    length = feed_title_bytes;
    while (length > 0 && text[length] != ' ') {
      --length;
    }
    // One long word: cut before a character's continuation bytes.
    if (length == 0) {
      length = feed_title_bytes;
      while (length > 0 &&
             (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
      }
    }
  }
  fputs("<title>", stdout);
  if (length == 0) {
    fputs("Quote of ", stdout);
    fputs(date, stdout);
  }
  write_xml_text(text, length);
  fputs(cut ? "\xE2\x80\xA6</title>\n" : "</title>\n", stdout);
}

}  // namespace

void write_feed_head(const char* collection, const char* date) {
  fputs(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n",
      stdout);
  write_id(collection, nullptr);
  fputs("<title>Quote of the day", stdout);
  if (collection[0] != '\0') {
    fputs(": ", stdout);
    fputs(collection, stdout);
  }
  fputs("</title>\n", stdout);
  write_updated(date);
  fputs("<author><name>dictorn</name></author>\n", stdout);
}

void write_feed_entry(bool preformatted, const char* collection,
                      const char* date) {
  const char* text = preformatted ? line_buffer : line_buffer + 2;
  QuoteReading reading;
  fputs("<entry>\n", stdout);
  write_id(collection, date);
  read_quote_as_json(text, reading);
  write_title(reading.text, date);
  write_updated(date);
  read_quote_as_json(text, reading, true);
  fputs("<content type=\"text\">", stdout);
  write_xml_text(reading.text, strlen(reading.text));
  if (reading.author_at != 0) {
    fputs("\n\xE2\x80\x94 ", stdout);
    const char* author = reading.text + reading.author_at;
    write_xml_text(author, strlen(author));
  }
  fputs("</content>\n</entry>\n", stdout);
}

void write_feed_tail() { fputs("</feed>\n", stdout); }
