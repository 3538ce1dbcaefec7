#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

// Large enough for a 128 KiB buffer; in static storage, as the program
// keeps its own.
TextFile reader;

struct Piece {
  int64_t position;  // before the piece was read
  std::string text;
};

std::vector<Piece> read_pieces(TextFile& file, size_t max_size) {
  std::vector<Piece> pieces;
  for (;;) {
    Piece piece{text_position(file), std::string(max_size, '\0')};
    size_t length = text_read_piece(file, piece.text.data(), max_size);
    if (length == 0) {
      pieces.push_back({text_position(file), ""});  // where reading stopped
      return pieces;
    }
    piece.text.resize(length);
    pieces.push_back(piece);
  }
}

void open_bytes(const test::TempDir& dir, const std::string& bytes,
                bool large_reads = false) {
  test::write_file(dir.file("t.txt"), bytes);
  ASSERT_TRUE(text_open(reader, dir.file("t.txt").c_str()));
  text_set_large_reads(reader, large_reads);
}

struct PieceCase {
  const char* name;
  std::string bytes;
  std::vector<Piece> pieces;  // the last one: the stop position, no text
};

TEST(TextFile, ReadsLinesAsText) {
  const PieceCase cases[] = {
      {"lf", "a\nb\n", {{0, "a\n"}, {2, "b\n"}, {4, ""}}},
      {"no final lf", "a\nb", {{0, "a\n"}, {2, "b"}, {3, ""}}},
      {"cr lf dropped", "a\r\nb\r\n", {{0, "a\n"}, {3, "b\n"}, {6, ""}}},
      {"lone cr kept", "a\rb\n", {{0, "a\rb\n"}, {4, ""}}},
      {"cr at end kept", "a\r", {{0, "a\r"}, {2, ""}}},
      {"cr before cr lf", "\r\r\n", {{0, "\r\n"}, {3, ""}}},
      {"cr then 0x1A", "a\r\x1A\n", {{0, "a\r"}, {2, ""}}},
      {"0x1A ends reading",
       "ab\x1A"
       "cd\n",
       {{0, "ab"}, {2, ""}}},
      {"0x1A first",
       "\x1A"
       "a\n",
       {{0, ""}}},
      {"empty lines", "\n\n", {{0, "\n"}, {1, "\n"}, {2, ""}}},
      {"nul and 0xFF pass",
       std::string("\0\xFF\n", 3),
       {{0, std::string("\0\xFF\n", 3)}, {3, ""}}},
      {"empty file", "", {{0, ""}}},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    open_bytes(dir, c.bytes);
    std::vector<Piece> pieces = read_pieces(reader, 100);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].position, c.pieces[i].position) << "piece " << i;
      EXPECT_EQ(pieces[i].text, c.pieces[i].text) << "piece " << i;
    }
    text_close(reader);
  }
}

TEST(TextFile, PiecesStopAtTheirLimit) {
  test::TempDir dir;
  open_bytes(dir, "abcdef\r\ngh");
  std::vector<Piece> pieces = read_pieces(reader, 3);
  std::vector<std::string> texts;
  for (const Piece& piece : pieces) {
    texts.push_back(piece.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"abc", "def", "\n", "gh", ""}));
  EXPECT_EQ(pieces[2].position, 6);  // the CR
  EXPECT_EQ(pieces[3].position, 8);
  text_close(reader);

  // A CR LF as the last character a piece may take counts as one character.
  open_bytes(dir, "ab\r\ncd");
  pieces = read_pieces(reader, 3);
  EXPECT_EQ(pieces[0].text, "ab\n");
  EXPECT_EQ(pieces[1].position, 4);
  text_close(reader);
}

TEST(TextFile, DropsCrBeforeLfAcrossReads) {
  // The CR is the last byte of one read and its LF the first of the next:
  // at the end of a small read (4096) and of a full buffer (128 KiB).
  const size_t boundaries[] = {text_small_read_size, text_buffer_size};
  for (size_t boundary : boundaries) {
    for (bool large_reads : {false, true}) {
      for (size_t before : {boundary - 2, boundary - 1, boundary}) {
        SCOPED_TRACE(testing::Message()
                     << "CR at " << before << ", large " << large_reads);
        test::TempDir dir;
        open_bytes(dir, std::string(before, 'x') + "\r\ny\r\n", large_reads);
        std::string first(before + 1, '\0');
        ASSERT_EQ(text_read_piece(reader, first.data(), first.size() + 10),
                  before + 1);
        EXPECT_EQ(first, std::string(before, 'x') + "\n");
        EXPECT_EQ(text_position(reader), static_cast<int64_t>(before + 2));
        char second[8] = {};
        EXPECT_EQ(text_read_piece(reader, second, sizeof second), 2u);
        EXPECT_STREQ(second, "y\n");
        text_close(reader);
      }
    }
  }
}

TEST(TextFile, EndOfTextHoldsUntilRepositioned) {
  test::TempDir dir;
  open_bytes(dir,
             "ab\x1A"
             "cd\n");
  char piece[16] = {};
  EXPECT_EQ(text_read_piece(reader, piece, sizeof piece), 2u);
  EXPECT_EQ(text_read_piece(reader, piece, sizeof piece), 0u);
  EXPECT_EQ(text_get(reader), -1);
  EXPECT_EQ(text_read_piece(reader, nullptr, sizeof piece), 0u);
  EXPECT_EQ(text_position(reader), 2);  // the 0x1A byte's own offset
  ASSERT_TRUE(text_seek(reader, 3));
  EXPECT_EQ(text_get(reader), 'c');
  ASSERT_TRUE(text_seek(reader, 0));
  EXPECT_EQ(text_get(reader), 'a');
  EXPECT_FALSE(text_seek(reader, -1));
  text_close(reader);
}

TEST(TextFile, GetGivesBytesAsUnsigned) {
  test::TempDir dir;
  open_bytes(dir, "\xFF\r\n");
  EXPECT_EQ(text_get(reader), 0xFF);
  EXPECT_EQ(text_get(reader), '\n');
  EXPECT_EQ(text_get(reader), -1);
  text_close(reader);
}

TEST(TextFile, LimitEndsReadingLikeTheEndOfFile) {
  test::TempDir dir;
  open_bytes(dir, "abcdef\n");
  text_set_limit(reader, 4);
  char piece[16] = {};
  EXPECT_EQ(text_read_piece(reader, piece, sizeof piece), 4u);
  EXPECT_STREQ(piece, "abcd");
  EXPECT_EQ(text_read_piece(reader, piece, sizeof piece), 0u);
  EXPECT_EQ(text_position(reader), 4);
  text_close(reader);
}

TEST(TextFile, CannotOpenMissingFile) {
  test::TempDir dir;
  EXPECT_FALSE(text_open(reader, dir.file("missing").c_str()));
}

// What the reader must give, read straight from the stored bytes: from
// `position`, at most `max_size` characters up to and including a line
// feed; a CR directly before a LF is dropped; a 0x1A stops reading.
std::string model_piece(const std::string& bytes, size_t& position,
                        size_t max_size) {
  std::string piece;
  while (piece.size() < max_size && position < bytes.size()) {
    char c = bytes[position];
    if (c == '\x1A') {
      break;
    }
    if (c == '\r' && position + 1 < bytes.size() &&
        bytes[position + 1] == '\n') {
      ++position;
      c = '\n';
    }
    piece.push_back(c);
    ++position;
    if (c == '\n') {
      break;
    }
  }
  return piece;
}

// Random files dense in CR, LF and 0x1A, read in pieces of random limits
// with random repositioning: every piece and position must match the bytes
// as stored, across reads of either size.
TEST(TextFile, MatchesStoredBytesUnderRandomReads) {
  std::mt19937 random(20240611);
  const char alphabet[] = {'\r', '\n', '\x1A', 'a', 'b', ' '};
  for (int round = 0; round < 6; ++round) {
    bool large_reads = round % 2 == 1;
    std::string bytes(300000 + random() % 5000, '\0');
    for (char& c : bytes) {
      c = alphabet[random() % (round < 2 ? 6 : 5)];
    }
    if (round >= 2) {
      // Fewer 0x1A bytes, so long runs are read between them.
      for (int i = 0; i < 20; ++i) {
        bytes[random() % bytes.size()] = '\x1A';
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    test::TempDir dir;
    open_bytes(dir, bytes, large_reads);
    size_t position = 0;
    std::string out(20000, '\0');
    for (int step = 0; step < 200000 && position <= bytes.size(); ++step) {
      if (random() % 500 == 0) {
        position = random() % (bytes.size() + 1);
        ASSERT_TRUE(text_seek(reader, static_cast<int64_t>(position)));
      }
      size_t max_size =
          random() % 3 == 0 ? 1 + random() % 4 : 1 + random() % 19000;
      std::string want = model_piece(bytes, position, max_size);
      size_t got = text_read_piece(reader, out.data(), max_size);
      ASSERT_EQ(std::string(out.data(), got), want) << "step " << step;
      ASSERT_EQ(text_position(reader), static_cast<int64_t>(position))
          << "step " << step;
      if (got == 0) {
        if (position == bytes.size()) {
          break;
        }
        // A 0x1A: step over it.
        ++position;
        ASSERT_TRUE(text_seek(reader, static_cast<int64_t>(position)));
      }
    }
    text_close(reader);
  }
}

// A scan by text_line_ends, a piece read where it stops, gives each line
// the end that reading the file piece by piece gives it: over lines of many
// lengths (many beyond the piece's size), CR LF, lone CRs, 0x1A, a read
// limit, and batches of every size.
TEST(TextFile, LineEndsMatchPieceByPiece) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 12; ++round) {
    std::string bytes;
    while (bytes.size() < 400000) {
      size_t length = random() % 50 == 0 ? random() % 20000 : random() % 300;
      std::string line(length, 'x');
      for (char& c : line) {
        c = random() % 40 == 0 ? '\r' : static_cast<char>('a' + random() % 26);
      }
      bytes += line + (random() % 3 == 0 ? "\r\n" : "\n");
    }
    if (round % 3 == 1) {
      bytes[random() % bytes.size()] = '\x1A';
    }
    if (round % 3 == 2) {
      bytes.pop_back();  // the last line without its LF
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    // A piece of max_size goes on in the next: a long line is read on.
    const size_t max_size =
        round % 2 == 0 ? 1 + random() % 17000 : 40 + random() % 200;
    const size_t batch = 1 + random() % 600;
    const int64_t limit = static_cast<int64_t>(
        round % 4 == 3 ? random() % bytes.size() : bytes.size());
    test::TempDir dir;
    // The ends piece by piece: where each read starts, then where the last
    // one stopped.
    open_bytes(dir, bytes, true);
    text_set_limit(reader, limit);
    std::vector<int64_t> want;
    for (;;) {
      want.push_back(text_position(reader));
      if (text_read_piece(reader, nullptr, max_size) == 0) {
        break;
      }
    }
    text_close(reader);
    // The same with batches of line ends between the pieces.
    open_bytes(dir, bytes, round % 2 == 0);
    text_set_limit(reader, limit);
    std::vector<int64_t> got;
    std::vector<int64_t> ends(batch);
    for (;;) {
      got.push_back(text_position(reader));
      size_t found = text_line_ends(reader, max_size, ends.data(), batch);
      ASSERT_LE(found, batch);
      for (size_t i = 0; i < found; ++i) {
        got.push_back(ends[i]);
      }
      if (found > 0) {
        ASSERT_EQ(text_position(reader), ends[found - 1]);
      }
      if (text_read_piece(reader, nullptr, max_size) == 0) {
        break;
      }
    }
    text_close(reader);
    EXPECT_EQ(got, want);
  }
}

// A line's end at every offset within the first blocks the reader's search
// tests at once, behind plain bytes and the bytes nearest the three that
// mean something (below them a tab, 0x01, 0x19; above 0x1B, 0x7F, 0x80,
// 0xFF): the search finds it, and read in pieces long and short, every
// piece and position matches the bytes.
TEST(TextFile, FindsLineEndsAtEveryOffsetBehindOtherBytes) {
  const char* const ends[] = {"\n", "\r\n", "\r", "\x1A"};
  const char others[] = {'\t', '\x01', '\x19', '\x1B', '\x7F', '\x80', '\xFF'};
  for (const char* end : ends) {
    std::string bytes;
    for (char other : others) {
      for (size_t offset = 0; offset < 100; ++offset) {
        // The other byte at the start, halfway, just before the end.
        for (size_t at : {size_t{0}, offset / 2, offset - 1}) {
          std::string line(offset, 'x');
          if (at < offset) {
            line[at] = other;
          }
          // The search itself, as the reader makes it where the C library
          // does not: up to the end, or to the window's end before it.
          std::string ended = line + end + std::string(40, 'z');
          ASSERT_EQ(find_line_break(ended.data(), ended.size()), offset)
              << static_cast<int>(other) << " at " << at;
          ASSERT_EQ(find_line_break(ended.data(), offset), offset);
          bytes += line + end;
        }
      }
    }
    for (size_t max_size : {size_t{20000}, size_t{37}}) {
      SCOPED_TRACE(testing::Message() << "end byte " << static_cast<int>(end[0])
                                      << ", pieces of " << max_size);
      test::TempDir dir;
      open_bytes(dir, bytes, true);
      size_t position = 0;
      std::string out(max_size, '\0');
      while (position < bytes.size()) {
        std::string want = model_piece(bytes, position, max_size);
        size_t got = text_read_piece(reader, out.data(), max_size);
        ASSERT_EQ(std::string(out.data(), got), want) << "at " << position;
        ASSERT_EQ(text_position(reader), static_cast<int64_t>(position));
        if (got == 0) {
          ++position;  // a 0x1A: step over it
          ASSERT_TRUE(text_seek(reader, static_cast<int64_t>(position)));
        }
      }
      text_close(reader);
    }
  }
}

}  // namespace
