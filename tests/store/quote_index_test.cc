#include "store/quote_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/state.h"
#include "test_support.h"

namespace {

// The installed data directory is looked in for the quote file when the
// search finds none, and only then. Each case runs in a child, in a fresh
// current directory with an empty PATH, so that the search finds nothing
// but what the case puts there (the test program's own directory holds no
// quote file).
TEST(QuoteIndex, DataDirectoryIsLookedInLast) {
  struct Case {
    const char* name;
    bool in_current;        // a quote file in the current directory
    const char* data;       // what stands at <data>/dictorn.txt: "file",
                            // "directory" or nothing
    std::string directory;  // the data directory; "{D}" is the temporary one
    const char* found;      // "current", "data" or nothing: cannot find
  };
  const std::string too_long = "{D}/" + std::string(240, 'x');
  const Case cases[] = {
      {"found there", false, "file", "{D}", "data"},
      {"the search's find comes first", true, "file", "{D}", "current"},
      {"no data directory (an empty one)", false, nullptr, "", nullptr},
      {"nothing there", false, nullptr, "{D}", nullptr},
      {"a directory by the quote file's name", false, "directory", "{D}",
       nullptr},
      {"a data directory too long for a path", false, "file", too_long,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    test::TempDir current;
    test::TempDir data;
    std::string directory = c.directory;
    if (directory.compare(0, 3, "{D}") == 0) {
      directory.replace(0, 3, data.path());
    }
    if (c.in_current) {
      test::write_file(current.file("dictorn.txt"), "here\n");
    }
    if (c.data != nullptr) {
      ASSERT_FALSE(directory.empty()) << "a case would write to /";
      test::make_directory(directory);
      std::string quote = directory + "/dictorn.txt";
      if (std::string(c.data) == "file") {
        test::write_file(quote, "installed\n");
      } else {
        test::make_directory(quote);
      }
    }
    test::RunResult run = test::run_in_child([&] {
      std::filesystem::current_path(current.path());
      setenv("PATH", "", 1);
      quote_data_directory = directory.c_str();
      locate_quote_file();
      char line[64] = {};
      size_t got = text_read_piece(quote_file, line, sizeof line);
      printf("%s|%s|%.*s", quote_path, index_path, static_cast<int>(got), line);
    });
    if (c.found == nullptr) {
      EXPECT_EQ(run.output, "\ncannot find DICTORN.TXT");
      EXPECT_EQ(run.status, 1);
      continue;
    }
    const bool in_data = std::string(c.found) == "data";
    const std::string at = in_data ? directory : current.path();
    EXPECT_EQ(run.output, at + "/dictorn.txt|" + at + "/dictorn.ndx|" +
                              (in_data ? "installed\n" : "here\n"));
    EXPECT_EQ(run.status, test::returned_status);
  }
}

TEST(QuoteIndex, IndexPathReplacesTheFileNamesExtension) {
  struct Case {
    std::string quote;
    std::string index;
  };
  const Case cases[] = {
      {"/q/dictorn.txt", "/q/dictorn.ndx"},
      {"/my.dir/dictorn.txt", "/my.dir/dictorn.ndx"},
      {"C:\\my.dir\\dictorn.txt", "C:\\my.dir\\dictorn.ndx"},
      {"/q/DICTORN.TXT", "/q/DICTORN.ndx"},
      {"/q/a.b.txt", "/q/a.b.ndx"},
      {"../bin/dictorn.txt", "../bin/dictorn.ndx"},
      {"/my.dir/dictorn", "/my.dir/dictorn.ndx"},
      // 259 characters in, 259 out.
      {"/" + std::string(246, 'p') + "/dictorn.txt",
       "/" + std::string(246, 'p') + "/dictorn.ndx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quote);
    char index[path_size] = {};
    ASSERT_TRUE(index_path_for(c.quote.c_str(), index));
    EXPECT_EQ(std::string(index), c.index);
  }
  // No extension to replace, and no room for one.
  char index[path_size] = {};
  EXPECT_FALSE(
      index_path_for(("/" + std::string(255, 'p') + "/d").c_str(), index));
}

TEST(QuoteIndex, FieldsAreLittleEndian) {
  unsigned char bytes[4];
  put_le32(bytes, 0x01020304);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4),
            std::string("\x04\x03\x02\x01"));
  put_le32(bytes, -2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4),
            std::string("\xFE\xFF\xFF\xFF"));
  const unsigned char stored[] = {0x78, 0x56, 0x34, 0x92};
  EXPECT_EQ(get_le32(stored), static_cast<int32_t>(0x92345678u));
}

// The quote file "ab\ncd\n" (6 bytes) with an index in `dir`.
void use_indexed_file(const test::TempDir& dir, const std::string& index) {
  test::use_quote_file(dir, "ab\ncd\n");
  test::write_file(index_path, index);
}

TEST(QuoteIndex, OpenIndexUsesAnIndexOfTheRightSize) {
  test::CleanState clean;
  test::TempDir dir;
  use_indexed_file(dir, test::index_bytes({2, 6, 0, 3, 6}));
  bool usable = false;
  EXPECT_EQ(test::capture_stdout([&] { usable = open_index(); }), "");
  EXPECT_TRUE(usable);
  EXPECT_EQ(quote_count, 2);
  EXPECT_EQ(last_quote, 1);
  // Neither the count nor the index's length is compared with anything.
  test::reset_program_state();
  use_indexed_file(dir, test::index_bytes({7, 6}));
  EXPECT_TRUE(open_index());
  EXPECT_EQ(quote_count, 7);
  test::reset_program_state();
  use_indexed_file(dir, test::index_bytes({0, 6}));
  EXPECT_TRUE(open_index());
  EXPECT_EQ(last_quote, -1);
}

TEST(QuoteIndex, RebuildsWhenStoredSizeDiffers) {
  test::CleanState clean;
  test::TempDir dir;
  use_indexed_file(dir, test::index_bytes({2, 5, 0, 3, 5}));
  bool usable = true;
  EXPECT_EQ(test::capture_stdout([&] { usable = open_index(); }),
            "\ntext file size difference\n");
  EXPECT_FALSE(usable);
}

TEST(QuoteIndex, RebuildsMissingIndexSilently) {
  test::CleanState clean;
  test::TempDir dir;
  test::use_quote_file(dir, "ab\ncd\n");
  bool usable = true;
  EXPECT_EQ(test::capture_stdout([&] { usable = open_index(); }), "");
  EXPECT_FALSE(usable);
}

TEST(QuoteIndex, NegativeCountRebuildsWithoutSizeMessage) {
  for (int32_t size : {6, 5}) {
    SCOPED_TRACE(testing::Message() << "stored size " << size);
    test::CleanState clean;
    test::TempDir dir;
    use_indexed_file(dir, test::index_bytes({-1, size, 0, 3, 6}));
    bool usable = true;
    EXPECT_EQ(test::capture_stdout([&] { usable = open_index(); }), "");
    EXPECT_FALSE(usable);
  }
}

TEST(QuoteIndex, IndexShorterThanHeaderFails) {
  for (size_t length = 0; length < 8; ++length) {
    SCOPED_TRACE(testing::Message() << length << " bytes");
    test::CleanState clean;
    test::TempDir dir;
    // The bytes of a good header, cut short.
    use_indexed_file(dir, test::index_bytes({2, 6}).substr(0, length));
    test::RunResult run = test::run_in_child([] { open_index(); });
    EXPECT_EQ(run.output, "\nerror reading " + std::string(index_path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test::read_file(index_path).size(), length);
  }
}

TEST(QuoteIndex, QuoteFileOf2GiBIsTooLarge) {
  test::CleanState clean;
  test::TempDir dir;
  std::string quote = dir.file("dictorn.txt");
  // Sparse files, opened again once sized: a run measures the file it opened.
  // The largest size the index can hold is still accepted.
  test::use_quote_file(dir, "");
  test::make_sparse_file(quote, INT32_MAX);
  test::reopen_quote_file();
  test::write_file(index_path, test::index_bytes({0, INT32_MAX}));
  EXPECT_TRUE(open_index());
  test::reset_program_state();

  test::use_quote_file(dir, "");
  test::make_sparse_file(quote, int64_t{1} << 31);
  test::reopen_quote_file();
  test::RunResult run = test::run_in_child([] { open_index(); });
  EXPECT_EQ(run.output,
            "\n" + quote + " is too large (limit 2147483647 bytes)");
  EXPECT_EQ(run.status, 1);
}

TEST(QuoteIndex, ReadLineOffsetPositionsTheQuoteFile) {
  test::CleanState clean;
  test::TempDir dir;
  use_indexed_file(dir, test::index_bytes({2, 6, 0, 3, 6}));
  ASSERT_TRUE(open_index());
  seek_quote(1);
  EXPECT_EQ(text_get(quote_file), 'c');
  seek_quote(0);
  EXPECT_EQ(text_get(quote_file), 'a');
  // The end entry is there too, though a run never asks for it.
  seek_quote(2);
  EXPECT_EQ(text_get(quote_file), -1);
}

TEST(QuoteIndex, ReadLineOffsetFailures) {
  struct Case {
    const char* name;
    std::string index;
    int32_t k;
    bool names_index;  // or the quote file
    const char* message;
  };
  const Case cases[] = {
      {"entry beyond the file", test::index_bytes({5, 6, 0, 3}), 2, true,
       "\nerror reading "},
      {"half an entry",
       test::index_bytes({2, 6, 0}) + std::string("\x03\x00", 2), 1, true,
       "\nerror reading "},
      {"negative offset", test::index_bytes({2, 6, 0, -3, 6}), 1, false,
       "\nerror seeking "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    test::TempDir dir;
    use_indexed_file(dir, c.index);
    ASSERT_TRUE(open_index());
    int32_t k = c.k;
    test::RunResult run = test::run_in_child([k] { seek_quote(k); });
    EXPECT_EQ(run.output,
              c.message + std::string(c.names_index ? index_path : quote_path));
    EXPECT_EQ(run.status, 1);
  }
}

// An index older than the quote file is stale though the sizes agree: the
// new index is started at once, without a word. Where the directory refuses
// the new index, a console run rebuilds (and fails there), and a CGI run
// reads the quote file without the index.
TEST(QuoteIndex, IndexOlderThanTheQuoteFileIsStale) {
  test::CleanState clean;
  test::TempDir dir;
  use_indexed_file(dir, test::index_bytes({2, 6, 0, 3, 6}));
  struct timespec older[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, index_path, older, 0), 0);
  test::reopen_quote_file();
  // In a CGI run: a console run starts it once it has said so.
  output_form = OutputForm::page;
  test::RunResult run = test::run_in_child([] {
    bool usable = open_index();
    // The temporary file is open and named.
    _exit(!usable && temporary_file_handle() > 2 &&
                  test::path_exists(pending_index_path)
              ? 0
              : 1);
  });
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);

  if (geteuid() != 0) {
    return;
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  output_form = OutputForm::console;
  run = test::run_in_child([] {
    if (setgid(test::unprivileged_id) != 0 ||
        setuid(test::unprivileged_id) != 0) {
      _exit(2);
    }
    bool usable = open_index();
    _exit(!usable && temporary_file_handle() == -1 ? 0 : 1);
  });
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);
  for (OutputForm form : {OutputForm::page, OutputForm::api}) {
    output_form = form;
    run = test::run_in_child([] {
      if (setgid(test::unprivileged_id) != 0 ||
          setuid(test::unprivileged_id) != 0) {
        _exit(2);
      }
      bool usable = open_index();
      _exit(usable && quote_count == 2 && line_mark_stride == 1 &&
                    index_handle == -1 && temporary_file_handle() == -1
                ? 0
                : 1);
    });
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
