// Console runs of the built program, as a user runs it: copied into a fresh
// directory with a quote file, run with exactly the environment given, its
// standard output compared byte for byte and its exit status checked.
//
// Every case has the same layout under one temporary directory: the program
// in prog/, an empty current directory work/ unless a case says otherwise,
// and bin/ for PATH.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

using Files = std::vector<std::pair<std::string, std::string>>;

// The paths a run reports, as the program shows them.
struct Where {
  // Directory under which every run's files live; quote() and index() join it with a subdirectory
  // such as "prog" and return the path the way the program prints it.
  std::string root;
  std::string quote(const std::string& dir) const {
    return test::shown_path(root + "/" + dir + "/dictorn.txt");
  }
  std::string index(const std::string& dir) const {
    return test::shown_path(root + "/" + dir + "/dictorn.ndx");
  }
};

using test::rebuilt;

// Builds padding for the author line. An author line is right-aligned to column 64: sp(60) + "-
// Me" (4) = 64, and sp(51) + "- Some Author" (13) = 64.
std::string sp(size_t n) { return std::string(n, ' '); }

// Returns "quote 0\n" through "quote 9\n", 80 bytes in all. Quote number n reads "quote n", so an
// expected output shows at once which number the program chose.
std::string ten_quotes() {
  std::string bytes;
  for (int i = 0; i < 10; ++i) {
    bytes += "quote " + std::to_string(i) + "\n";
  }
  return bytes;
}

// One row of the table in Console.Runs; run_case turns it into one or two runs of the program in a
// fresh directory.
struct Case {
  const char* name;
  Files files;  // relative to the root; "prog/dictorn.txt"
  std::vector<std::string> args;
  std::function<std::string(const Where&)> output;  // before expected()
  // Expected exit status. In these cases a run that shows a quote ends with 1, and a run that only
  // rebuilds the index ends with 0.
  int status;
  // The build run is the same run with its arguments cleared. Its status must be 0, or the case
  // stops there.
  bool build_first = false;   // a run that builds the index comes first
  Files after_build;          // files replaced after that run
  // Taken relative to the root, like the names in files.
  std::string work = "work";  // the current directory
  // When unset, run_case adds no PATH entry, so the run's environment is only more_env.
  std::optional<std::string> path_variable;  // "{root}" stands for the root
  std::vector<std::string> more_env;
  // Compared with the bytes of prog/dictorn.ndx only. Where the index sits elsewhere, the case
  // leaves this unset.
  std::optional<std::string> index_after;  // the index file afterwards
  // Checked by listing prog/: it must hold exactly the program file and dictorn.txt.
  bool no_index_after = false;  // neither an index nor its temporary file
  // Such a case is skipped when the Windows program is under test.
  bool posix_search = false;    // a rule of the POSIX search (see below)
};

// Replaces each "{root}" (6 characters) with the root, searching again from the start after each
// replacement. For example, ":{root}/bin" with root /tmp/r becomes ":/tmp/r/bin".
std::string with_root(std::string text, const std::string& root) {
  for (size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  return text;
}

// Run against the Windows program (scripts/test-windows.sh), whose search is
// SearchPathA: the cases of the POSIX search's own rules have their Windows
// forms in windows_test.cc.
using test::windows_program;

// Lays out the directories, optionally runs a build and then edits files, runs the program once
// with the case's arguments, and checks output, status, signal and the index.
void run_case(const Case& c) {
  SCOPED_TRACE(c.name);
  if (c.posix_search && windows_program()) {
    return;
  }
  test::TempDir dir;
  Where where{dir.path()};
  // All three directories are made in every case, even when c.work names another, so prog/, work/
  // and bin/ exist before any file is written into them.
  for (const char* sub : {"prog", "work", "bin"}) {
    test::make_directory(dir.file(sub));
  }
  test::make_files(dir.path(), c.files);
  test::ProgramRun run;
  run.program_dir = dir.file("prog");
  run.work_dir = dir.file(c.work);
  run.args = c.args;
  // The environment starts from more_env alone; PATH is added after it only if the case gives one.
  run.env = c.more_env;
  if (c.path_variable) {
    run.env.push_back("PATH=" + with_root(*c.path_variable, dir.path()));
  }
  if (c.build_first) {
    // A copy of the real run with no arguments. Its output is not compared; only its success
    // matters.
    test::ProgramRun build = run;
    build.args = {};
    RunResult built = test::run_program(build);
    // An ASSERT failure returns from run_case, ending this case while the table loop goes on to
    // the next one.
    ASSERT_EQ(built.status, 0) << built.output;
    // Written after the build so the real run finds files that no longer match the index it built,
    // or an index replaced outright.
    test::make_files(dir.path(), c.after_build);
  }
  RunResult result = test::run_program(run);
  EXPECT_EQ(result.output, expected(c.output(where)));
  EXPECT_EQ(result.status, c.status);
  // The program must end by exiting, not by a signal.
  EXPECT_EQ(result.signal, 0);
  if (c.index_after) {
    EXPECT_EQ(test::read_file(dir.file("prog/dictorn.ndx")), *c.index_after);
  }
  if (c.no_index_after) {
    std::string program = test::install_program(dir.file("prog"));
    // The program's file name is whatever follows the last '/' of the path install_program
    // returns.
    std::vector<std::string> left = {program.substr(program.rfind('/') + 1),
                                     "dictorn.txt"};
    // EXPECT_EQ compares vectors in order, so this expects list_directory to give names sorted the
    // same way.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(test::list_directory(dir.file("prog")), left);
  }
}

TEST(Console, Runs) {
  // 16382 characters before the newline, one over the 16381 limit that the too-long cases expect
  // in their message.
  const std::string too_long_line = std::string(16382, 'x') + "\n";
  // Index bytes in these rows are laid out as: count, text size, then count+1 offsets. For
  // "one\ntwo\n" that gives 2, 8, then 0, 4, 8. Number arguments wrap by the count: "12" of ten
  // quotes shows quote 2, "2" of the two quotes before 0x1A shows "one", and "7abc" uses its
  // leading 7. The number given to rebuilt is one more than the quotes indexed in every row here.
  const Case cases[] = {
      // The index.
      {.name = "first run rebuilds and shows no quote",
       .files = {{"prog/dictorn.txt", "one\ntwo\n"}},
       .args = {"1"},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 3); },
       .status = 0,
       .index_after = test::index_bytes({2, 8, 0, 4, 8})},
      {.name = "a rebuild comes before the usage check",
       .files = {{"prog/dictorn.txt", "one\ntwo\n"}},
       .args = {"x"},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 3); },
       .status = 0},
      {.name = "stale index is rebuilt",
       .files = {{"prog/dictorn.txt", "one\ntwo\n"}},
       .args = {"1"},
       .output =
           [](const Where& w) {
             // The build indexed 8 bytes. The text then grows to 14, so the stored size no longer
             // matches and the program says so before rebuilding to 3, 14, 0, 4, 8, 14.
             return "\n\ntext file size difference\n" +
                    rebuilt(w.index("prog"), 4);
           },
       .status = 0,
       .build_first = true,
       .after_build = {{"prog/dictorn.txt", "one\ntwo\nthree\n"}},
       .index_after = test::index_bytes({3, 14, 0, 4, 8, 14})},
      // Edits that keep the size: index_edits_test.cc.
      {.name = "negative count rebuilds without the size message",
       .files = {{"prog/dictorn.txt", "one\ntwo\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 3); },
       .status = 0,
       .build_first = true,
       .after_build = {{"prog/dictorn.ndx",
                        test::index_bytes({-1, 8, 0, 4, 8})}},
       .index_after = test::index_bytes({2, 8, 0, 4, 8})},
      {.name = "index shorter than its header",
       .files = {{"prog/dictorn.txt", "one\n"},
                 {"prog/dictorn.ndx", std::string("\x01\0\0\0\x04", 5)}},
       .args = {},
       .output =
           [](const Where& w) {
             // Five bytes are too few to read a header: the run fails with status 1 and leaves
             // those bytes untouched, unlike the readable header with count -1 above, which is
             // rebuilt.
             return "\n\nerror reading " + w.index("prog");
           },
       .status = 1,
       .index_after = std::string("\x01\0\0\0\x04", 5)},
      {.name = "empty index file",
       .files = {{"prog/dictorn.txt", "one\n"}, {"prog/dictorn.ndx", ""}},
       .args = {},
       .output =
           [](const Where& w) {
             // A zero-length index fails the same way as a short one.
             return "\n\nerror reading " + w.index("prog");
           },
       .status = 1},

      // The quote file's contents.
      {.name = "empty file rebuilds",
       .files = {{"prog/dictorn.txt", ""}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 1); },
       .status = 0,
       .index_after = test::index_bytes({0, 0, 0})},
      {.name = "empty file has no quote",
       .files = {{"prog/dictorn.txt", ""}},
       .args = {},
       .output =
           [](const Where& w) {
             // The built index is 0, 0, 0 and holds no quote, so a random pick fails on the quote
             // file rather than the index.
             return "\n\nerror reading " + w.quote("prog");
           },
       .status = 1,
       .build_first = true},
      {.name = "empty file and a number",
       .files = {{"prog/dictorn.txt", ""}},
       .args = {"3"},
       .output =
           [](const Where& w) {
             // With zero quotes a number cannot wrap to any quote, and the same read error
             // follows.
             return "\n\nerror reading " + w.quote("prog");
           },
       .status = 1,
       .build_first = true},
      {.name = "empty file and no number shows the usage",
       .files = {{"prog/dictorn.txt", ""}},
       .args = {"x"},
       .output = [](const Where&) { return "\n" + test::usage_text(); },
       .status = 1,
       .build_first = true},
      {.name = "cr lf file",
       .files = {{"prog/dictorn.txt", "one\r\ntwo ` Me\r\n"}},
       .args = {"1"},
       .output = [](const Where&) { return "\n  two\n" + sp(60) + "- Me\n\n"; },
       .status = 1,
       .build_first = true,
       .index_after = test::index_bytes({2, 15, 0, 5, 15})},
      {.name = "cr lf file, first run",
       .files = {{"prog/dictorn.txt", "one\r\ntwo\r\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 3); },
       .status = 0,
       .index_after = test::index_bytes({2, 10, 0, 5, 10})},
      {.name = "0x1A ends the quotes",
       .files = {{"prog/dictorn.txt", "one\ntwo\n\x1Athree\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 3); },
       .status = 0,
       .index_after = test::index_bytes({2, 15, 0, 4, 8})},
      {.name = "0x1A: quote numbers wrap at two",
       .files = {{"prog/dictorn.txt", "one\ntwo\n\x1Athree\n"}},
       .args = {"2"},
       .output = [](const Where&) { return std::string("\n  one\n\n"); },
       .status = 1,
       .build_first = true},
      {.name = "0x1A inside the last quote",
       .files = {{"prog/dictorn.txt", "one\ntw\x1Ao\n"}},
       .args = {"1"},
       .output = [](const Where&) { return std::string("\n  tw\n\n"); },
       .status = 1,
       .build_first = true},
      {.name = "too-long line",
       .files = {{"prog/dictorn.txt", "ok\n" + too_long_line + "ok\n"}},
       .args = {},
       .output =
           [](const Where& w) {
             // The error follows the rebuild line on the same line. The first quote was indexed
             // before the long line stopped the rebuild, and neither an index nor a temporary file
             // is left.
             return "\n" + rebuilt(w.index("prog"), 2) + " too long in " +
                    w.quote("prog") + " (limit 16381 characters)";
           },
       .status = 1,
       .no_index_after = true},
      {.name = "too-long line keeps the old index",
       .files = {{"prog/dictorn.txt", "ok\n"}},
       .args = {},
       .output =
           [](const Where& w) {
             // The replaced text, one 16383-byte line, differs in size, so a rebuild starts and
             // fails. The old index for "ok\n" is kept as 1, 3, 0, 3.
             return "\n\ntext file size difference\n" +
                    rebuilt(w.index("prog"), 1) + " too long in " +
                    w.quote("prog") + " (limit 16381 characters)";
           },
       .status = 1,
       .build_first = true,
       .after_build = {{"prog/dictorn.txt", too_long_line}},
       .index_after = test::index_bytes({1, 3, 0, 3})},

      // Choosing the quote.
      {.name = "the one quote, drawn at random",
       .files = {{"prog/dictorn.txt", "Hello there ` Me"}},
       .args = {},
       .output =
           [](const Where&) {
             // The text before " ` " is shown indented by two spaces, and the author is
             // right-aligned after "- ". A file without a final newline still holds one quote, so
             // a random pick can only show that one.
             return "\n  Hello there\n" + sp(60) + "- Me\n\n";
           },
       .status = 1,
       .build_first = true},
      {.name = "12 of 10 quotes is quote 2",
       .files = {{"prog/dictorn.txt", ten_quotes()}},
       .args = {"12"},
       .output = [](const Where&) { return std::string("\n  quote 2\n\n"); },
       .status = 1,
       .build_first = true},
      {.name = "leading digits",
       .files = {{"prog/dictorn.txt", ten_quotes()}},
       .args = {"7abc", "x"},
       .output = [](const Where&) { return std::string("\n  quote 7\n\n"); },
       .status = 1,
       .build_first = true},
      {.name = "digits beyond 32 bits",
       .files = {{"prog/dictorn.txt", ten_quotes()}},
       .args = {"99999999999999999999999999"},
       .output = [](const Where&) { return std::string("\n  quote 9\n\n"); },
       .status = 1,
       .build_first = true},
      {.name = "usage",
       .files = {{"prog/dictorn.txt", ten_quotes()}},
       .args = {"x"},
       .output = [](const Where&) { return "\n" + test::usage_text(); },
       .status = 1,
       .build_first = true},
      {.name = "empty argument shows the usage",
       .files = {{"prog/dictorn.txt", ten_quotes()}},
       .args = {""},
       .output = [](const Where&) { return "\n" + test::usage_text(); },
       .status = 1,
       .build_first = true},
      {.name = "a query string alone does not make a page",
       .files = {{"prog/dictorn.txt", ten_quotes()}},
       .args = {"4"},
       .output = [](const Where&) { return std::string("\n  quote 4\n\n"); },
       .status = 1,
       .build_first = true,
       .more_env = {"QUERY_STRING=next=3", "GATEWAY_INTERFACE=CGI/1.1"}},

      // Finding the quote file.
      {.name = "in the program's directory",
       .files = {{"prog/dictorn.txt", "a\n"}, {"work/dictorn.txt", "b\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("prog"), 2); },
       .status = 0,
       .path_variable = "{root}/bin"},
      {.name = "in the current directory",
       .files = {{"work/dictorn.txt", "a\n"}, {"bin/dictorn.txt", "b\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("work"), 2); },
       .status = 0,
       .path_variable = "{root}/bin"},
      {.name = "through PATH",
       .files = {{"bin/dictorn.txt", "a\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("bin"), 2); },
       .status = 0,
       .path_variable = "{root}/none:{root}/bin"},
      {.name = "through PATH, shown from its index",
       .files = {{"bin/dictorn.txt", "a\nb\n"}},
       .args = {"1"},
       .output = [](const Where&) { return std::string("\n  b\n\n"); },
       .status = 1,
       .build_first = true,
       .path_variable = "{root}/bin"},
      {.name = "PATH entry as written",
       .files = {{"bin/dictorn.txt", "a\n"}},
       .args = {},
       .output =
           [](const Where&) { return "\n" + rebuilt("../bin/dictorn.ndx", 2); },
       .status = 0,
       .path_variable = "../bin",
       .posix_search = true},
      {.name = "empty PATH element",
       .files = {{"bin/dictorn.txt", "a\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("bin"), 2); },
       .status = 0,
       .path_variable = ":{root}/bin"},
      {.name = "no PATH adds nothing",
       .files = {{"bin/dictorn.txt", "a\n"}},
       .args = {},
       .output =
           [](const Where&) {
             // PATH is absent, so bin/ is never searched even though it holds the file. prog/ and
             // work/ are empty, and the message names the file in capitals.
             return std::string("\n\ncannot find DICTORN.TXT");
           },
       .status = 1},
      {.name = "found nowhere",
       .files = {},
       .args = {},
       .output =
           [](const Where&) {
             // The trailing empty element adds nothing that is found here, since work/ is empty
             // and no directory holds the file.
             return std::string("\n\ncannot find DICTORN.TXT");
           },
       .status = 1,
       .path_variable = "{root}/bin:"},
      {.name = "a directory of the name is passed over",
       .files = {{"prog/dictorn.txt/", ""}, {"work/dictorn.txt", "a\n"}},
       .args = {},
       .output =
           [](const Where& w) { return "\n" + rebuilt(w.index("work"), 2); },
       .status = 0,
       .posix_search = true},
  };
  // Each case builds its own temporary directory, so no file or index carries over from one case
  // to the next.
  for (const Case& c : cases) {
    run_case(c);
  }
}

// Runs in one directory that holds both the program and the quote file, reusing the index the
// first run builds.
TEST(Console, RebuildsThenShowsQuotes) {
  test::TempDir dir;
  Where where{dir.path()};
  test::write_file(dir.file("dictorn.txt"),
                   "First line^second line ` Some Author\nplain\n");
  RunResult first = test::run_program(dir.path(), {});
  EXPECT_EQ(
      first.output,
      expected("\n" + rebuilt(test::shown_path(dir.file("dictorn.ndx")), 3)));
  EXPECT_EQ(first.status, 0);
  // The "^" in the quote becomes a line break. The author line is padded to end at column 64: 51 +
  // 13.
  std::string shown =
      "\n  First line\nsecond line\n" + sp(51) + "- Some Author\n\n";
  // Two runs with "0" must match exactly, so the built index is read again rather than rebuilt.
  for (int run = 0; run < 2; ++run) {
    RunResult again = test::run_program(dir.path(), {"0"});
    EXPECT_EQ(again.output, expected(shown));
    EXPECT_EQ(again.status, 1);
  }
  // 3 of 2 quotes wraps to quote 1, the line "plain".
  RunResult other = test::run_program(dir.path(), {"3"});
  EXPECT_EQ(other.output, expected("\n  plain\n\n"));
  EXPECT_EQ(other.status, 1);
}

// Checks only that each random pick is one whole quote from the file, not how the picks are
// spread.
TEST(Console, RandomPicksShowWholeQuotes) {
  test::TempDir dir;
  test::write_file(dir.file("dictorn.txt"), ten_quotes());
  // The first run builds the index; each of the five runs after it draws a quote.
  ASSERT_EQ(test::run_program(dir.path(), {}).status, 0);
  for (int run = 0; run < 5; ++run) {
    RunResult result = test::run_program(dir.path(), {});
    EXPECT_EQ(result.status, 1);
    bool whole_quote = false;
    for (int i = 0; i < 10; ++i) {
      whole_quote |=
          result.output == expected("\n  quote " + std::to_string(i) + "\n\n");
    }
    EXPECT_TRUE(whole_quote) << result.output;
  }
}

// The quote file's path is 259 characters at most.
TEST(Console, PathLimit) {
  // The 259-character quote path is accepted and indexed; the 260-character one is refused before
  // any index is built.
  for (size_t length : {259u, 260u}) {
    SCOPED_TRACE(testing::Message() << "path of " << length);
    test::TempDir dir;
    test::make_directory(dir.file("prog"));
    // Counted in the program's form of the path (Wine's is two longer).
    size_t extra = test::shown_path(dir.path()).size() - dir.path().size();
    // The length asked for leaves room for "/dictorn.txt" (12 characters) and for the extra
    // characters. For example, 259 with extra 2 asks for 245.
    std::string work = test::make_deep_directory(
        dir.path(), length - extra - std::string("/dictorn.txt").size());
    test::write_file(work + "/dictorn.txt", "a\n");
    test::ProgramRun run;
    run.program_dir = dir.file("prog");
    run.work_dir = work;
    RunResult result = test::run_program(run);
    if (length == 259) {
      EXPECT_EQ(
          result.output,
          expected("\n" + rebuilt(test::shown_path(work + "/dictorn.ndx"), 2)));
      EXPECT_EQ(result.status, 0);
    } else {
      EXPECT_EQ(result.output, expected("\n\npath too long for dictorn.txt"));
      EXPECT_EQ(result.status, 1);
    }
  }
}

TEST(Console, QuoteFileThatCannotBeOpened) {
  if (windows_program()) {
    GTEST_SKIP() << "file modes and users are POSIX; windows_test.cc opens a "
                    "directory of the name instead";
  }
  // The program is run under the fixed unprivileged id, which only root may switch to.
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs the program as another user, which needs root";
  }
  test::TempDir dir;
  // Run as an unprivileged user, whom the file's mode shuts out.
  std::string quote = dir.file("dictorn.txt");
  test::write_file(quote, "a quote\n");
  // The directory stays open to others so the file can be found; only the file's 0600 mode keeps
  // the other user from reading it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(quote.c_str(), 0600), 0);
  test::ProgramRun run;
  run.program_dir = dir.path();
  // The group is changed before the user, since once the user id drops, setgid to another id is no
  // longer permitted.
  run.prepare = [] {
    return setgid(test::unprivileged_id) == 0 &&
           setuid(test::unprivileged_id) == 0;
  };
  RunResult result = test::run_program(run);
  EXPECT_EQ(result.output,
            expected("\n\ncannot open " + test::shown_path(quote)));
  EXPECT_EQ(result.status, 1);
}

TEST(Console, QuoteFileOf2GiBIsRefused) {
  test::TempDir dir;
  std::string quote = dir.file("dictorn.txt");
  std::string index = dir.file("dictorn.ndx");
  // 2^31 = 2147483648 bytes, one more than the 2147483647 limit in the message. Being sparse, it
  // takes almost no disk space.
  test::make_sparse_file(quote, int64_t{1} << 31);
  std::string too_large =
      "\n" + test::shown_path(quote) + " is too large (limit 2147483647 bytes)";
  // Measured by the rebuild, and by the check of an existing index.
  RunResult result = test::run_program(dir.path(), {});
  EXPECT_EQ(result.output,
            expected("\n\nre-building index file " + test::shown_path(index) +
                     "\n" + too_large));
  EXPECT_EQ(result.status, 1);
  // The refused rebuild leaves no index behind.
  EXPECT_FALSE(test::path_exists(index));
  // A hand-made index that claims the largest allowed size and no quotes. The run then prints only
  // the size refusal, with no rebuild line before it.
  test::write_file(index, test::index_bytes({0, INT32_MAX, 0}));
  result = test::run_program(dir.path(), {});
  EXPECT_EQ(result.output, expected("\n" + too_large));
  EXPECT_EQ(result.status, 1);
}

// The program's own directory is the one that holds its file: a link to
// the program elsewhere is passed over for the file it names, while a linked
// directory on the way leads to the same place and names it as started.
TEST(Console, ProgramStartedThroughALink) {
  if (windows_program()) {
    GTEST_SKIP() << "symbolic links to the program are a POSIX case";
  }
  test::TempDir dir;
  for (const char* sub : {"prog", "link", "empty", "work"}) {
    test::make_directory(dir.file(sub));
  }
  test::write_file(dir.file("prog/dictorn.txt"), "beside the program\n");
  test::write_file(dir.file("link/dictorn.txt"), "beside the link\n");
  std::string program = test::install_program(dir.file("prog"));
  std::string name = test::program_name(program);
  // The link in link/ carries the program's own name, so starting from link/ runs the program
  // through the link.
  ASSERT_EQ(symlink(program.c_str(), dir.file("link/" + name).c_str()), 0);
  // A quote file without quotes, whose message names it, and its index.
  test::write_file(dir.file("empty/dictorn.txt"), "");
  // Builds the index for the empty quote file, so later reads through alias/ fail on the quote and
  // not on a missing index.
  ASSERT_EQ(test::run_program(dir.file("empty"), {}).status, 0);
  ASSERT_EQ(symlink(dir.file("empty").c_str(), dir.file("alias").c_str()), 0);
  struct Start {
    const char* name;
    std::string program_dir;  // where the program is started from
    std::string output;       // before expected()
    int status;
  };
  // Order matters: the first start builds prog/dictorn.ndx, and the second shows a quote from it.
  const Start starts[] = {
      {"a link to the program builds the index beside the program",
       dir.file("link"),
       "\n" + rebuilt(test::shown_path(dir.file("prog/dictorn.ndx")), 2), 0},
      {"then shows the program's quote", dir.file("link"),
       "\n  beside the program\n\n", 1},
      {"a linked directory names the file by the path started",
       dir.file("alias"),
       "\n\nerror reading " + test::shown_path(dir.file("alias/dictorn.txt")),
       1},
  };
  for (const Start& c : starts) {
    SCOPED_TRACE(c.name);
    test::ProgramRun run;
    run.program_dir = c.program_dir;
    run.work_dir = dir.file("work");
    RunResult result = test::run_program(run);
    EXPECT_EQ(result.output, expected(c.output));
    EXPECT_EQ(result.status, c.status);
  }
}

// The current directory is passed over only where it is the program's own:
// a PWD that names the program's directory while the run is elsewhere, or
// another while it is there, changes nothing that is found.
TEST(Console, CurrentDirectoryWhateverPwdSays) {
  if (windows_program()) {
    GTEST_SKIP() << "PWD and the search's current directory are POSIX cases";
  }
  test::TempDir dir;
  for (const char* sub : {"prog", "work"}) {
    test::make_directory(dir.file(sub));
  }
  // Only work/ holds a quote file, so each start must find it there whatever PWD says.
  test::write_file(dir.file("work/dictorn.txt"), "in the current directory\n");
  test::install_program(dir.file("prog"));
  struct Start {
    const char* name;
    std::string work_dir;
    std::string pwd;  // empty: none
  };
  const Start starts[] = {
      {"no PWD", dir.file("work"), ""},
      {"PWD naming the program's directory", dir.file("work"),
       dir.file("prog")},
      {"PWD naming the current directory", dir.file("work"), dir.file("work")},
  };
  for (const Start& c : starts) {
    SCOPED_TRACE(c.name);
    // The first run builds the index beside the quote file.
    std::filesystem::remove(dir.file("work/dictorn.ndx"));
    for (int status : {0, 1}) {
      test::ProgramRun run;
      run.program_dir = dir.file("prog");
      run.work_dir = c.work_dir;
      run.args = {"0"};
      // PATH names only system directories, so no test directory can be reached through it.
      run.env = {"PATH=/usr/bin:/bin"};
      // An empty pwd means the variable is left out entirely.
      if (!c.pwd.empty()) {
        run.env.push_back("PWD=" + c.pwd);
      }
      RunResult result = test::run_program(run);
      EXPECT_EQ(result.status, status);
      if (status == 1) {
        EXPECT_EQ(result.output, expected("\n  in the current directory\n\n"));
      }
    }
  }
  // In the program's own directory, whatever PWD names, the file there is
  // the one found.
  test::write_file(dir.file("prog/dictorn.txt"), "beside the program\n");
  // Each PWD is tried with the run started from the program's directory, which now holds a quote
  // file of its own.
  for (const std::string& pwd : {dir.file("work"), dir.file("prog")}) {
    SCOPED_TRACE(pwd);
    // Removed so the asserted first run rebuilds the index beside the program and the second one
    // reads it.
    std::filesystem::remove(dir.file("prog/dictorn.ndx"));
    test::ProgramRun run;
    run.program_dir = dir.file("prog");
    run.args = {"0"};
    run.env = {"PATH=/usr/bin:/bin", "PWD=" + pwd};
    ASSERT_EQ(test::run_program(run).status, 0);
    RunResult result = test::run_program(run);
    EXPECT_EQ(result.output, expected("\n  beside the program\n\n"));
    EXPECT_EQ(result.status, 1);
  }
}

// A closed standard output must not cut a rebuild short.
TEST(Console, RebuildCompletesWhenOutputIsClosed) {
  test::TempDir dir;
  std::string quotes;
  // 20000 quotes of "q\n", 40000 bytes in all.
  for (int i = 0; i < 20000; ++i) {
    quotes += "q\n";
  }
  test::write_file(dir.file("dictorn.txt"), quotes);
  test::ProgramRun run;
  run.program_dir = dir.path();
  run.close_stdout = true;
  RunResult result = test::run_program(run);
  // Output to the closed descriptor must neither kill the program nor change its status.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 0);
  // The complete index expected: count 20000, size 40000, then 20001 offsets 0, 2, …, 40000.
  std::vector<int32_t> index = {20000, 40000};
  for (int32_t i = 0; i <= 20000; ++i) {
    index.push_back(2 * i);
  }
  EXPECT_EQ(test::read_file(dir.file("dictorn.ndx")), test::index_bytes(index));
}

}  // namespace
