#include "render/atom_feed.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "run/output.h"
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
    put_bytes(text + run, i - run);
    put_text(instead);
    i += skipped - 1;
    run = i + 1;
  }
  put_bytes(text + run, length - run);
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
  put_text(urn);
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
  put_text("<id>");
  write_urn(name);
  put_text("</id>\n");
}

void write_updated(const char* date) {
  put_text("<updated>");
  put_text(date);
  put_text("T00:00:00Z</updated>\n");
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
  put_text("<title>");
  if (length == 0) {
    put_text("Quote of ");
    put_text(date);
  }
  write_xml_text(text, length);
  put_text(cut ? "\xE2\x80\xA6</title>\n" : "</title>\n");
}

}  // namespace

void write_feed_head(const char* collection, const char* date) {
  put_text(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n");
  write_id(collection, nullptr);
  put_text("<title>Quote of the day");
  if (collection[0] != '\0') {
    put_text(": ");
    put_text(collection);
  }
  put_text("</title>\n");
  write_updated(date);
  put_text("<author><name>dictorn</name></author>\n");
}

void write_feed_entry(bool preformatted, const char* collection,
                      const char* date) {
  const char* text = preformatted ? line_buffer : line_buffer + 2;
  QuoteReading reading;
  put_text("<entry>\n");
  write_id(collection, date);
  read_quote_as_json(text, reading);
  write_title(reading.text, date);
  write_updated(date);
  read_quote_as_json(text, reading, true);
  put_text("<content type=\"text\">");
  write_xml_text(reading.text, strlen(reading.text));
  if (reading.author_at != 0) {
    put_text("\n\xE2\x80\x94 ");
    const char* author = reading.text + reading.author_at;
    write_xml_text(author, strlen(author));
  }
  put_text("</content>\n</entry>\n");
}

void write_feed_tail() { put_text("</feed>\n"); }
