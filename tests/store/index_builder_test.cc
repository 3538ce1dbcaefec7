/*
 * Runs build_index on small quote files, each in a child, then compares its output and exit
 * status, the index it wrote byte for byte, and what is left in the directory. An index is a
 * 32-bit line count and the quote file's size, one offset per line, and an end entry. A console
 * build writes a progress number per line plus one more; a page build writes none. The refusals
 * checked here end with status 1 and leave neither a new index nor the file it was being written
 * to.
 */
#include "store/index_builder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/state.h"
#include "store/quote_index.h"
#include "test_support.h"

namespace {

using Names = std::vector<std::string>;

// index_path is read at each call, so the expected message must be built after a test has pointed
// the path elsewhere, as CannotCreateTheIndex does.
std::string rebuild_message() {
  return "\nre-building index file " + std::string(index_path) + "\n";
}

// Builds the index of `bytes` in a child and returns how the run ended.
test::RunResult build(const test::TempDir& dir, const std::string& bytes,
                      bool page = false) {
  test::use_quote_file(dir, bytes);
  page_mode = page;
  output_form = page ? OutputForm::page : OutputForm::console;
  // A refusal exits with status 1, so the build runs in a child; its output and status come back
  // in the RunResult.
  return test::run_in_child([] { build_index(); });
}

TEST(IndexBuilder, WritesExactIndexBytes) {
  struct Case {
    const char* name;
    std::string quotes;
    std::vector<int32_t> index;  // count, size, entries, end entry
  };
  // With CR LF the entries still point at stored bytes: "a\r\nb\r\n" gives lines at 0 and 3 and an
  // end entry of 6. A lone CR stays inside its line, so in "a\rb\n\r" the CR alone is a second
  // line at 4.
  const Case cases[] = {
      {"empty file", "", {0, 0, 0}},
      {"two lines", "a\nb\n", {2, 4, 0, 2, 4}},
      {"last line without lf", "a\nb", {2, 3, 0, 2, 3}},
      {"empty second line", "a\n\n", {2, 3, 0, 2, 3}},
      {"one empty line", "\n", {1, 1, 0, 1}},
      {"cr lf counted as stored", "a\r\nb\r\n", {2, 6, 0, 3, 6}},
      {"lone cr is a character", "a\rb\n\r", {2, 5, 0, 4, 5}},
      // Reading ends at 0x1A: the end entry is its offset, not the size.
      {"0x1A ends the file",
       "a\nb\n\x1A"
       "c\n",
       {2, 7, 0, 2, 4}},
      {"0x1A inside a line",
       "ab\x1A"
       "cd\n",
       {1, 6, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    test::TempDir dir;
    test::RunResult run = build(dir, c.quotes);
    // One progress number more than the lines, so the empty file still writes one.
    int32_t passes = c.index[0] + 1;
    EXPECT_EQ(run.output, rebuild_message() + test::progress_text(passes));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")),
              test::index_bytes(c.index));
    EXPECT_EQ(test::list_directory(dir.path()),
              (Names{"dictorn.ndx", "dictorn.txt"}));
  }
}

TEST(IndexBuilder, PageModeWritesNoProgress) {
  test::CleanState clean;
  test::TempDir dir;
  test::RunResult run = build(dir, "a\nb\n", true);
  EXPECT_EQ(run.output, rebuild_message());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")),
            test::index_bytes({2, 4, 0, 2, 4}));
}

TEST(IndexBuilder, LineLimit) {
  const std::string ok = "ok\n";
  struct Case {
    const char* name;
    std::string quotes;
    bool accepted;
    int passes;  // progress numbers written
  };
  // A line ending in LF or CR LF may hold 16381 characters, the CR not counted; a last line with
  // no line feed may hold 16382. For a refused file, passes counts one progress number per line up
  // to the refused one.
  const Case cases[] = {
      {"16381 and a line feed", std::string(16381, 'x') + "\n", true, 2},
      {"16381, CR and LF", std::string(16381, 'x') + "\r\n", true, 2},
      {"last line of 16382", ok + std::string(16382, 'x'), true, 3},
      {"16382 and a line feed", std::string(16382, 'x') + "\n", false, 1},
      {"second line of 16382", ok + std::string(16382, 'x') + "\n", false, 2},
      {"last line of 16383", std::string(16383, 'x'), false, 1},
      {"16382 and CR LF", std::string(16382, 'x') + "\r\n", false, 1},
      // Lines ahead of others, where the reader scans many lines at once.
      {"16382 and a line feed, more behind",
       std::string(16382, 'x') + "\n" + std::string(200, 'y') + "\n", false, 1},
      {"16381, CR and LF, more behind",
       std::string(16381, 'x') + "\r\n" + std::string(200, 'y') + "\n", true,
       3},
  };
  for (const Case& c : cases) {
    for (bool page : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (page ? ", page" : ""));
      test::CleanState clean;
      test::TempDir dir;
      test::RunResult run = build(dir, c.quotes, page);
      std::string progress = page ? "" : test::progress_text(c.passes);
      if (c.accepted) {
        EXPECT_EQ(run.output, rebuild_message() + progress);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(test::path_exists(dir.file("dictorn.ndx")));
      } else {
        // The refusal follows the progress numbers directly.
        EXPECT_EQ(run.output, rebuild_message() + progress + " too long in " +
                                  quote_path + " (limit 16381 characters)");
        EXPECT_EQ(run.status, 1);
        // Neither an index nor the file it was being written to is left.
        EXPECT_EQ(test::list_directory(dir.path()), (Names{"dictorn.txt"}));
      }
    }
  }
}

// A quote file holds at most 16,777,216 lines: the index stays within
// 64 MiB, and a file of more lines (a file of line feeds alone) is refused
// with a message, never counted past what the count can hold.
TEST(IndexBuilder, LineCountLimit) {
  // A file of line feeds alone has as many lines as bytes. Page mode keeps some sixteen million
  // progress numbers out of the output.
  for (int32_t lines : {quote_line_limit, quote_line_limit + 1}) {
    SCOPED_TRACE(lines);
    test::CleanState clean;
    test::TempDir dir;
    test::RunResult run =
        build(dir, std::string(static_cast<size_t>(lines), '\n'), true);
    if (lines <= quote_line_limit) {
      EXPECT_EQ(run.output, rebuild_message());
      EXPECT_EQ(run.status, 0);
      std::string index = test::read_file(dir.file("dictorn.ndx"));
      // An 8-byte header, a 4-byte entry per line and the 4-byte end entry.
      EXPECT_EQ(index.size(), 12 + 4 * static_cast<size_t>(lines));
      // Only the header is compared: count and size both equal lines here.
      EXPECT_EQ(index.substr(0, 8), test::index_bytes({lines, lines}));
    } else {
      EXPECT_EQ(run.output,
                rebuild_message() + "\n" + quote_path + " has too many lines");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(test::list_directory(dir.path()), (Names{"dictorn.txt"}));
    }
  }
}

TEST(IndexBuilder, FailureLeavesTheOldIndexUntouched) {
  test::CleanState clean;
  test::TempDir dir;
  std::string old_index = test::index_bytes({1, 3, 0, 3});
  test::write_file(dir.file("dictorn.ndx"), old_index);
  // A 20000-character line is refused, and the old index must survive byte for byte.
  test::RunResult run = build(dir, std::string(20000, 'x'));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")), old_index);
  EXPECT_EQ(test::list_directory(dir.path()),
            (Names{"dictorn.ndx", "dictorn.txt"}));
}

TEST(IndexBuilder, ReplacesAStaleIndex) {
  test::CleanState clean;
  test::TempDir dir;
  test::write_file(dir.file("dictorn.ndx"), test::index_bytes({9, 99, 1, 2}));
  EXPECT_EQ(build(dir, "one\ntwo\n").status, 0);
  EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")),
            test::index_bytes({2, 8, 0, 4, 8}));
  EXPECT_EQ(test::list_directory(dir.path()),
            (Names{"dictorn.ndx", "dictorn.txt"}));
}

// Thousands of lines: the table is written in several pieces, and the
// progress numbers gain digits on the way.
TEST(IndexBuilder, ManyLines) {
  test::CleanState clean;
  test::TempDir dir;
  std::string quotes;
  // The count, then a placeholder size; each offset is pushed before its line is appended.
  std::vector<int32_t> index = {10000, 0};
  for (int i = 0; i < 10000; ++i) {
    index.push_back(static_cast<int32_t>(quotes.size()));
    quotes += std::string(static_cast<size_t>(i % 7), 'q') +
              (i % 3 == 0 ? "\r\n" : "\n");
  }
  // Known only after the loop; with no 0x1A to stop reading, the end entry equals the size.
  index[1] = static_cast<int32_t>(quotes.size());
  index.push_back(index[1]);
  test::RunResult run = build(dir, quotes);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(test::same_bytes(run.output,
                               rebuild_message() + test::progress_text(10001)));
  EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")), test::index_bytes(index));
}

TEST(IndexBuilder, CannotCreateTheIndex) {
  test::CleanState clean;
  test::TempDir dir;
  test::use_quote_file(dir, "a\n");
  // The index's directory is a regular file.
  test::write_file(dir.file("plain"), "");
  // A regular file stands where the index's directory should be, so creating the new index fails
  // before any progress.
  snprintf(index_path, sizeof index_path, "%s",
           dir.file("plain/dictorn.ndx").c_str());
  test::RunResult run = test::run_in_child([] { build_index(); });
  EXPECT_EQ(run.output, rebuild_message() + "\ncannot open new " + index_path);
  EXPECT_EQ(run.status, 1);
}

TEST(IndexBuilder, CannotReplaceTheIndex) {
  test::CleanState clean;
  test::TempDir dir;
  // A directory where the index goes: the new index cannot be renamed over
  // it, and the file it was written to is removed.
  test::make_directory(dir.file("dictorn.ndx/inner"));
  test::RunResult run = build(dir, "a\nb\n");
  // All three progress numbers come before the error: the table is complete, and only putting it
  // in place fails.
  EXPECT_EQ(run.output, rebuild_message() + test::progress_text(3) +
                            "\nerror writing " + index_path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::list_directory(dir.path()),
            (Names{"dictorn.ndx", "dictorn.txt"}));
}

TEST(IndexBuilder, ReadErrorIsReportedNotIndexed) {
  test::CleanState clean;
  test::TempDir dir;
  // The quote file's descriptor made to refer to a directory, which
  // reports a size but fails every read.
  test::use_quote_file(dir, "a quote\n");
  ASSERT_EQ(unlink(quote_path), 0);
  test::make_directory(dir.file("quotes"));
  int directory = open(dir.file("quotes").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  // The build then reads, through the handle it already holds, from a directory.
  ASSERT_GE(dup2(directory, quote_file.handle), 0);
  close(directory);
  snprintf(quote_path, sizeof quote_path, "%s", dir.file("quotes").c_str());
  snprintf(index_path, sizeof index_path, "%s", dir.file("quotes.ndx").c_str());
  test::RunResult run = test::run_in_child([] { build_index(); });
  EXPECT_EQ(run.output, rebuild_message() + test::progress_text(1) +
                            "\nerror reading " + quote_path);
  EXPECT_EQ(run.status, 1);
  // No quotes.ndx and no temporary file remain.
  EXPECT_EQ(test::list_directory(dir.path()), (Names{"quotes"}));
}

TEST(IndexBuilder, QuoteFileOf2GiBIsRefused) {
  test::CleanState clean;
  test::TempDir dir;
  test::use_quote_file(dir, "");
  test::make_sparse_file(dir.file("dictorn.txt"), int64_t{1} << 31);
  // Reopened so the run measures the sparse 2^31-byte file, one past the limit; the refusal comes
  // before any progress number.
  test::reopen_quote_file();
  test::RunResult run = test::run_in_child([] { build_index(); });
  EXPECT_EQ(run.output, rebuild_message() + "\n" + quote_path +
                            " is too large (limit 2147483647 bytes)");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::list_directory(dir.path()), (Names{"dictorn.txt"}));
}

}  // namespace
