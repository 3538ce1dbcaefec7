/*
 * Models how the program reads a quote file, which index it should build, how it takes one quote
 * line, and how it splits that line into segments and writes them. model_read_piece and model_seek
 * keep all reading state in a TextModel. model_index and model_quote_line each walk a fresh
 * TextModel over the whole bytes. model_format takes a LineModel and cuts it into segments. It
 * passes each segment to model_segment_output and adds the line end itself.
 */
#include "reference.h"

const char quote_block_opening[] =
    "<font size=\"3\" face=\"Palatino Linotype,Palatino,Times\">"
    "<div align=\"left\">\n";

namespace {

// The smaller of the file size and a non-negative limit: with 10 bytes, limit 4 gives 4 and limit
// -1 gives 10.
int64_t readable_end(const TextModel& file) {
  int64_t end = static_cast<int64_t>(file.bytes.size());
  if (file.limit >= 0 && file.limit < end) {
    end = file.limit;
  }
  return end;
}

}  // namespace

std::string model_read_piece(TextModel& file, size_t max_size) {
  std::string piece;
  int64_t end = readable_end(file);
  // Once stopped, every call returns an empty piece until model_seek clears the flag; filling
  // max_size alone does not stop the file.
  while (piece.size() < max_size && !file.stopped) {
    if (file.position >= end) {
      file.stopped = true;
      break;
    }
    char c = file.bytes[static_cast<size_t>(file.position)];
    if (c == '\x1a') {
      file.stopped = true;  // the position stays on the 0x1A
      break;
    }
    // A CR folds with its LF only when that LF lies before the readable end, so a CR that is the
    // last readable byte is kept. The pair counts as one character but moves the position by two.
    if (c == '\r' && file.position + 1 < end &&
        file.bytes[static_cast<size_t>(file.position) + 1] == '\n') {
      piece += '\n';
      file.position += 2;
      break;
    }
    piece += c;
    ++file.position;
    if (c == '\n') {
      break;
    }
  }
  return piece;
}

// Any non-negative offset is taken, even one past the end; the next read then stops at once.
bool model_seek(TextModel& file, int64_t offset) {
  if (offset < 0) {
    return false;
  }
  file.position = offset;
  file.stopped = false;
  return true;
}

// Least significant byte first: 258 gives the bytes 02 01 00 00.
std::string le32(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
  return bytes;
}

int32_t read_le32(const std::string& bytes, size_t at) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) {
    bits = bits << 8 |
           static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return static_cast<int32_t>(bits);
}

IndexModel model_index(const std::string& quote_bytes) {
  IndexModel index;
  TextModel file;
  file.bytes = quote_bytes;
  int32_t counter = 0;
  for (;;) {
    // Each entry is pushed before its read, so the final empty read adds the end offset: "a\nb\n"
    // gives entries 0, 2, 4, counter 3 and quote_count 2.
    ++counter;
    index.entries.push_back(static_cast<int32_t>(file.position));
    std::string line = model_read_piece(file, 16383);
    if (line.empty()) {
      break;
    }
    // A piece that fills all 16383 characters counts as too long even when its last one is the
    // line feed; counter is then that line's number from 1.
    if (line.size() == 16383) {
      index.too_long = true;
      index.too_long_line = counter;
      return index;
    }
  }
  index.quote_count = counter - 1;
  // The size field is that of all the bytes, even when a 0x1A ended the count earlier.
  index.file_bytes =
      le32(index.quote_count) + le32(static_cast<int32_t>(quote_bytes.size()));
  for (int32_t entry : index.entries) {
    index.file_bytes += le32(entry);
  }
  return index;
}

LineModel model_quote_line(const std::string& quote_bytes, int64_t offset) {
  LineModel line;
  TextModel file;
  file.bytes = quote_bytes;
  if (!model_seek(file, offset)) {
    return line;
  }
  std::string first = model_read_piece(file, 1);
  // An empty read means the offset is at or past the end or on a 0x1A, so the line stays
  // unreadable.
  if (first.empty()) {
    return line;
  }
  line.readable = true;
  // The backtick is dropped. An ordinary line instead starts with two spaces, and a bare line feed
  // needs no more reading because the cut below would remove it.
  if (first[0] == '`') {
    line.preformatted = true;
    line.text = model_read_piece(file, 16381);
  } else {
    line.text = "  " + first;
    if (first[0] != '\n') {
      line.text += model_read_piece(file, 16381);
    }
  }
  // The text is a terminated string cut at its first line feed.
  line.text =
      line.text.substr(0, line.text.find_first_of(std::string("\n\0", 2)));
  return line;
}

std::string model_segment_output(bool right_justified, const std::string& text,
                                 bool preformatted, bool page) {
  std::string out;
  if (page) {
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == ' ') {
        // Spaces become &nbsp; only in a preformatted segment before the attribution.
        out += !right_justified && preformatted ? "&nbsp;" : " ";
      } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
        out += '\x97';
        ++i;
      } else {
        out += c;
      }
    }
    out += preformatted ? "<br>\n" : "\n";
    return out;
  }
  if (right_justified && text.size() < 64) {
    out.assign(64 - text.size(), ' ');
  }
  return out + text + "\n";
}

FormatModel model_format(const LineModel& line, bool page) {
  FormatModel model;
  std::string t = line.text;
  const bool pre = line.preformatted;
  const char* line_end = page ? "<br>\n" : "\n";
  bool right_justified = false;
  size_t width = 64;
  size_t start = 0;  // the current segment's first character in t
  size_t p = 0;      // position within the segment
  // Positions 1 .. clean of the segment are known to hold no space.
  size_t clean = 0;
  auto emit = [&](size_t length) {
    SegmentModel segment{right_justified, t.substr(start, length)};
    model.output +=
        model_segment_output(right_justified, segment.text, pre, page);
    model.segments.push_back(segment);
  };
  for (;;) {
    size_t i = start + p;
    if (i >= t.size()) {
      break;
    }
    char c = t[i];
    if (c == '^') {
      // Erasing the backtick moves the caret to start + p - 1, so the unchanged p now points just
      // past it. A backtick in an earlier segment does not escape.
      if (p > 0 && t[i - 1] == '`') {
        t.erase(i - 1, 1);  // the caret is kept; go on after it
        continue;
      }
      // A plain caret ends the segment without itself; a page-mode ordinary line gets an extra
      // line end.
      emit(p);
      if (page && !pre) {
        model.output += line_end;
      }
      start = i + 1;
      p = 0;
      clean = 0;
      continue;
    }
    // The text so far is emitted without the space. The backtick becomes a hyphen that opens the
    // attribution segment as "- ", and the wrap width narrows to 42.
    if (c == ' ' && i + 2 < t.size() && t[i + 1] == '`' && t[i + 2] == ' ') {
      emit(p);
      t[i + 1] = '-';
      start = i + 1;
      p = 0;
      clean = 0;
      right_justified = true;
      width = 42;
      if (page) {
        model.output += "</div><div align=\"right\">\n";
      }
      continue;
    }
    if (!pre && p >= width) {
      size_t q = 0;
      bool found = false;
      // The look back covers p down to clean + 1, never position 0; the character at p may itself
      // be the breaking space.
      for (size_t k = p; k >= 1 && k > clean; --k) {
        if (t[start + k] == ' ') {
          q = k;
          found = true;
          break;
        }
      }
      // A leading space and no other gives q = 0: an empty segment, with the space dropped.
      if (found || t[start] == ' ') {
        emit(q);  // the space at q is dropped
        start += q + 1;
        // Example, width 64 with a space at 60: 60 characters are emitted, start moves past the
        // space and p becomes 4. That counts old positions 61 to 64, so the next step looks at old
        // 65.
        p -= q;  // the walk goes on after the character at p
        clean = 0;
        continue;
      }
      clean = p;  // one word longer than the width: left whole
    }
    ++p;
  }
  emit(p);
  model.output += line_end;
  return model;
}
