// Injected faults, run end to end: the index cannot be created, a write of
// the new index fails, a rebuild is killed midway, the quote file is 2 GiB
// or more, the index is damaged, the quote file is a directory, quote lines
// hold NUL and high bytes, the query string is huge. Each run ends with its
// exact message and status, and nothing is lost: an old index is left byte
// for byte, no temporary file stays behind (except after SIGKILL, which no
// program can clean up after), and the next ordinary run recovers.
//
// The tests run as root, which file modes do not stop: a directory that
// cannot take a new file is made with process limits, a read-only bind
// mount or a tmpfs without free inodes, in a mount namespace of the test's
// own (each test runs in a process of its own under ctest).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/page_head.h"
#include "run/state.h"
#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;
using Names = std::vector<std::string>;

using test::windows_program;
constexpr char posix_only[] =
    "a fault injected through POSIX limits, signals or mounts; the Linux "
    "program only";

// "quote 0\n" .. "quote <n-1>\n"
std::string numbered_quotes(int n) {
  std::string quotes;
  for (int i = 0; i < n; ++i) {
    quotes += "quote " + std::to_string(i) + "\n";
  }
  return quotes;
}

// The index the builder writes for a file of LF-ended lines.
std::string index_for(const std::string& quotes) {
  std::vector<int32_t> fields = {0, static_cast<int32_t>(quotes.size())};
  for (size_t at = 0; at < quotes.size(); at = quotes.find('\n', at) + 1) {
    fields.push_back(static_cast<int32_t>(at));
    if (quotes.find('\n', at) == std::string::npos) {
      break;
    }
  }
  fields[0] = static_cast<int32_t>(fields.size() - 2);
  fields.push_back(static_cast<int32_t>(quotes.size()));
  return test::index_bytes(fields);
}

// One installation: the program with its quote file in a fresh directory.
struct Install {
  test::TempDir dir;
  std::string program = test::install_program(dir.path());
  std::string quote() const { return dir.file("dictorn.txt"); }
  std::string index() const { return dir.file("dictorn.ndx"); }
  std::string shown_quote() const { return test::shown_path(quote()); }
  std::string shown_index() const { return test::shown_path(index()); }
  Names listing(Names more = {}) const {
    more.push_back(program.substr(program.rfind('/') + 1));
    more.push_back("dictorn.txt");
    std::sort(more.begin(), more.end());
    return more;
  }
};

// The output of a rebuild that completes: passes is the quote count + 1.
std::string rebuild_output(const Install& at, int passes, bool stale) {
  return expected("\n" +
                  std::string(stale ? "\ntext file size difference\n" : "") +
                  test::rebuilt(at.shown_index(), passes));
}

// After a fault: the next run rebuilds the index (status 0) as a fresh
// build would, and the run after it shows quote 0.
void check_recovers(const Install& at, const std::string& quotes, bool stale) {
  SCOPED_TRACE("the next runs");
  int passes = 1;
  for (char c : quotes) {
    passes += c == '\n' ? 1 : 0;
  }
  RunResult rebuild = test::run_program(at.dir.path(), {});
  EXPECT_EQ(rebuild.status, 0);
  EXPECT_TRUE(
      test::same_bytes(rebuild.output, rebuild_output(at, passes, stale)))
      << rebuild.output.substr(0, 200);
  EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), index_for(quotes)));
  RunResult shown = test::run_program(at.dir.path(), {"0"});
  EXPECT_EQ(shown.output,
            expected("\n  " + quotes.substr(0, quotes.find('\n')) + "\n\n"));
  EXPECT_EQ(shown.status, 1);
}

// ---- runs under process limits, for faults the test injects ----

struct Limits {
  rlim_t file_size = RLIM_INFINITY;
  rlim_t open_files = RLIM_INFINITY;
  bool sigxfsz_ignored = true;
};

// The program started as test::start_program starts it, with the limits
// applied; its standard output is a pipe, which no file size limit applies
// to.
test::StartedRun start(const Install& at, const Limits& limits) {
  test::ProgramRun run;
  run.program_dir = at.dir.path();
  // The leak checker of a sanitizer build opens files of its own at exit,
  // which a limit on open files takes away.
  const char* pass = getenv("DICTORN_TEST_PASS_ENV");
  const char* asan = getenv("ASAN_OPTIONS");
  if (asan && limits.open_files != RLIM_INFINITY &&
      (" " + std::string(pass ? pass : "") + " ").find(" ASAN_OPTIONS ") !=
          std::string::npos) {
    run.env.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
  }
  run.prepare = [limits] {
    for (int fd = 3; fd < 1024; ++fd) {
      close(fd);
    }
    signal(SIGXFSZ, limits.sigxfsz_ignored ? SIG_IGN : SIG_DFL);
    // Only the limits asked for: the open-file limit cannot be unlimited.
    rlimit file_size = {limits.file_size, limits.file_size};
    rlimit open_files = {limits.open_files, limits.open_files};
    return (limits.file_size == RLIM_INFINITY ||
            setrlimit(RLIMIT_FSIZE, &file_size) == 0) &&
           (limits.open_files == RLIM_INFINITY ||
            setrlimit(RLIMIT_NOFILE, &open_files) == 0);
  };
  return test::start_program(run);
}

RunResult run_limited(const Install& at, const Limits& limits) {
  test::StartedRun started = start(at, limits);
  return test::finish_program(started);
}

using test::PrivateMounts;

// Fills the file system holding `path` until a write fails with ENOSPC.
void fill_up(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  // Single bytes fill a last partial page.
  while (write(fd, "f", 1) > 0) {
  }
  close(fd);
}

// ---- the index cannot be created ----

std::string cannot_create_output(const Install& at, bool stale) {
  return std::string(stale ? "\n\ntext file size difference\n" : "\n") +
         "\nre-building index file " + at.index() + "\n\ncannot open new " +
         at.index();
}

// A quote file and an index left from an older version of it.
void place_stale(const Install& at, const std::string& quotes,
                 const std::string& old_index) {
  test::write_file(at.quote(), quotes);
  test::write_file(at.index(), old_index);
}

// A rebuild that failed with exactly `output` and status 1, and lost
// nothing: the old index is there byte for byte and no other file (a
// temporary index) is left beside it but `more`.
void expect_old_index_kept(const Install& at, const RunResult& run,
                           const std::string& output,
                           const std::string& old_index, Names more = {}) {
  EXPECT_TRUE(test::same_bytes(run.output, output));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::read_file(at.index()), old_index);
  more.push_back("dictorn.ndx");
  EXPECT_EQ(test::list_directory(at.dir.path()), at.listing(more));
}

TEST(Faults, IndexCannotBeCreated) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  const std::string quotes = numbered_quotes(10);
  const std::string old_index = index_for(numbered_quotes(3));

  {
    SCOPED_TRACE("no descriptor left for the new index");
    Install at;
    place_stale(at, quotes, old_index);
    // 0-2 are standard streams, 3 the quote file: neither the old index nor
    // a new one can be opened.
    RunResult run = run_limited(at, {.open_files = 4});
    expect_old_index_kept(at, run, cannot_create_output(at, false), old_index);
    check_recovers(at, quotes, true);
  }

  PrivateMounts mounts;
  if (!mounts.ready) {
    GTEST_SKIP() << "no private mount namespace here: the mount cases need "
                    "CAP_SYS_ADMIN";
  }
  {
    SCOPED_TRACE("the index's directory is a read-only bind mount");
    Install at;
    place_stale(at, quotes, old_index);
    ASSERT_TRUE(mounts.bind_read_only(at.dir.path()));
    RunResult run = test::run_program(at.dir.path(), {});
    expect_old_index_kept(at, run, cannot_create_output(at, true), old_index);
    mounts.undo(at.dir.path());
    check_recovers(at, quotes, true);
  }
  {
    SCOPED_TRACE("the index's directory is a tmpfs without a free inode");
    Install at;
    // The root directory and the three files take every inode.
    ASSERT_TRUE(mounts.tmpfs(at.dir.path(), "nr_inodes=4,size=64m"));
    test::install_program(at.dir.path());
    place_stale(at, quotes, old_index);
    RunResult run = test::run_program(at.dir.path(), {});
    expect_old_index_kept(at, run, cannot_create_output(at, true), old_index);
    mounts.undo(at.dir.path());
  }
}

// ---- a write of the new index fails ----

TEST(Faults, WritingTheIndexFails) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  struct Case {
    const char* name;
    int quotes;
    rlim_t file_size;
    bool sigxfsz_ignored;
  };
  const Case cases[] = {
      // The table is written in pieces of 16384 bytes and at the end.
      {"no byte may be written", 10, 0, true},
      {"the last piece fails", 10, 30, true},
      {"the second piece fails", 6000, 20000, true},
      // The program ignores the limit's signal itself: the write fails and
      // the run cleans up, rather than dying without a word.
      {"the limit's signal is left to end the run", 10, 0, false},
      {"the signal is left, the second piece fails", 6000, 20000, false},
  };
  const std::string old_index = index_for(numbered_quotes(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install at;
    std::string quotes = numbered_quotes(c.quotes);
    place_stale(at, quotes, old_index);
    RunResult run = run_limited(
        at, {.file_size = c.file_size, .sigxfsz_ignored = c.sigxfsz_ignored});
    expect_old_index_kept(at, run,
                          rebuild_output(at, c.quotes + 1, true) +
                              "\nerror writing " + at.index(),
                          old_index);
    check_recovers(at, quotes, true);
  }

  PrivateMounts mounts;
  if (!mounts.ready) {
    GTEST_SKIP() << "no private mount namespace here: the full file system "
                    "case needs CAP_SYS_ADMIN";
  }
  {
    SCOPED_TRACE("the file system is full");
    Install at;
    ASSERT_TRUE(mounts.tmpfs(at.dir.path(), "size=16m"));
    test::install_program(at.dir.path());
    std::string quotes = numbered_quotes(10);
    place_stale(at, quotes, old_index);
    fill_up(at.dir.file("filler"));
    RunResult run = test::run_program(at.dir.path(), {});
    expect_old_index_kept(
        at, run, rebuild_output(at, 11, true) + "\nerror writing " + at.index(),
        old_index, {"filler"});
    ASSERT_EQ(unlink(at.dir.file("filler").c_str()), 0);
    check_recovers(at, quotes, true);
    mounts.undo(at.dir.path());
  }
}

// ---- a rebuild killed midway ----

TEST(Faults, RebuildKilledMidway) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  // Long enough that the rebuild blocks on its full output pipe, which the
  // test does not read, after the first piece of the table is written.
  const std::string quotes = numbered_quotes(200000);
  for (bool with_old_index : {true, false}) {
    SCOPED_TRACE(with_old_index ? "an old index" : "no index");
    Install at;
    std::string old_index = index_for(numbered_quotes(3));
    test::write_file(at.quote(), quotes);
    if (with_old_index) {
      test::write_file(at.index(), old_index);
    }
    test::StartedRun started = start(at, {});
    ASSERT_GT(started.pid, 0);
    // Wait until the new index holds a part of its table.
    std::string partial;
    for (int wait = 0; wait < 600; ++wait) {
      for (const std::string& name : test::list_directory(at.dir.path())) {
        if (name.size() > 12 && name.compare(0, 12, "dictorn.ndx.") == 0) {
          partial = at.dir.file(name);
        }
      }
      struct stat info;
      if (!partial.empty() && stat(partial.c_str(), &info) == 0 &&
          info.st_size > 0) {
        break;
      }
      usleep(50000);
    }
    ASSERT_FALSE(partial.empty()) << "the rebuild made no new index";
    kill(started.pid, SIGKILL);
    RunResult killed = test::finish_program(started);
    EXPECT_EQ(killed.signal, SIGKILL);
    std::string so_far = rebuild_output(at, 200001, with_old_index);
    EXPECT_TRUE(killed.output.size() < so_far.size() &&
                so_far.compare(0, killed.output.size(), killed.output) == 0)
        << "the killed run wrote more, or other, than a rebuild's start";
    // The index path holds the old index or nothing; never the part.
    if (with_old_index) {
      EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), old_index));
    } else {
      EXPECT_FALSE(test::path_exists(at.index()));
    }
    EXPECT_TRUE(test::path_exists(partial));
    check_recovers(at, quotes, with_old_index);
  }
}

// ---- a quote file of 2 GiB or more ----

TEST(Faults, QuoteFileOf2GiBOrMore) {
  struct Case {
    int64_t size;
    bool old_index;
  };
  const int64_t gib2 = int64_t{1} << 31;
  const Case cases[] = {
      {gib2 - 1, false}, {gib2 - 1, true},         {gib2, false},
      {gib2, true},      {(gib2 << 1) + 1, false}, {(gib2 << 1) + 1, true}};
  const std::string old_index = index_for(numbered_quotes(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size << " bytes" << (c.old_index ? ", old index" : ""));
    Install at;
    test::make_sparse_file(at.quote(), c.size);
    if (c.old_index) {
      test::write_file(at.index(), old_index);
    }
    RunResult run = test::run_program(at.dir.path(), {});
    std::string too_large =
        "\n" + at.shown_quote() + " is too large (limit 2147483647 bytes)";
    std::string rebuild =
        std::string(c.old_index ? "\ntext file size difference\n" : "") +
        "\nre-building index file " + at.shown_index() + "\n";
    if (c.size < gib2) {
      // The size fits; its first line of NUL bytes does not.
      EXPECT_EQ(run.output,
                expected("\n" + rebuild + "\rline 1 too long in " +
                         at.shown_quote() + " (limit 16381 characters)"));
    } else if (c.old_index) {
      EXPECT_EQ(run.output, expected("\n" + too_large));
    } else {
      EXPECT_EQ(run.output, expected("\n" + rebuild + too_large));
    }
    EXPECT_EQ(run.status, 1);
    if (c.old_index) {
      EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), old_index));
    }
    EXPECT_EQ(test::list_directory(at.dir.path()),
              at.listing(c.old_index ? Names{"dictorn.ndx"} : Names{}));
  }
}

// ---- a damaged index ----

TEST(Faults, DamagedIndex) {
  const std::string quotes = "alpha\nbeta\ngamma\n";  // 17 bytes
  const std::string good = index_for(quotes);
  struct Case {
    std::string name;
    std::string index;
    std::string argument;
    std::string output;  // after the leading line feed; "{I}" and "{Q}" are
                         // the index and quote paths; "rebuild" a rebuild
    int status;
  };
  std::vector<Case> cases;
  for (size_t size = 0; size < 8; ++size) {
    cases.push_back({std::to_string(size) + " bytes", good.substr(0, size), "0",
                     "\nerror reading {I}", 1});
  }
  auto fields = [](std::vector<int32_t> f) { return test::index_bytes(f); };
  const std::vector<Case> more = {
      {"negative count", fields({-1, 17, 0, 6, 11, 17}), "0", "rebuild", 0},
      {"lowest count", fields({INT32_MIN, 17}), "0", "rebuild", 0},
      // A quote is read with the next entry, where its line must end.
      {"table shorter than the count, next entry missing",
       fields({3, 17, 0, 6}), "1", "\nerror reading {I}", 1},
      {"table shorter than the count, entry missing", fields({3, 17, 0, 6}),
       "2", "\nerror reading {I}", 1},
      {"count beyond the lines", fields({5, 17, 0, 6, 11, 17}), "4",
       "\nerror reading {I}", 1},
      {"largest count, last entry", fields({INT32_MAX, 17, 0, 6, 11, 17}),
       "2147483646", "\nerror reading {I}", 1},
      // An entry that leads to no whole line makes the index stale.
      {"offset at the end of the quote file", fields({1, 17, 17, 17}), "0",
       "rebuild", 0},
      {"offset beyond the quote file", fields({1, 17, 1000, 1017}), "0",
       "rebuild", 0},
      {"largest offset", fields({1, 17, INT32_MAX, 17}), "0", "rebuild", 0},
      {"negative offset", fields({1, 17, -1, 6}), "0", "rebuild", 0},
      {"lowest offset", fields({1, 17, INT32_MIN, 6}), "0", "rebuild", 0},
      {"offset inside a line", fields({1, 17, 2, 6}), "0", "rebuild", 0},
      {"offset on a line's last byte", fields({2, 17, 0, 5, 11}), "1",
       "rebuild", 0},
      {"line ending before its next entry", fields({3, 17, 0, 7, 11, 17}), "0",
       "rebuild", 0},
      {"line ending beyond its next entry", fields({3, 17, 0, 5, 11, 17}), "0",
       "rebuild", 0},
      {"last line ending before the end entry", fields({3, 17, 0, 6, 11, 18}),
       "2", "rebuild", 0},
      {"lines of another file of the same size", fields({2, 17, 0, 9, 17}), "1",
       "rebuild", 0},
      {"the whole file as one line", fields({1, 17, 0, 17}), "0", "rebuild", 0},
  };
  cases.insert(cases.end(), more.begin(), more.end());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install at;
    test::write_file(at.quote(), quotes);
    test::write_file(at.index(), c.index);
    std::string want = c.output;
    if (want == "rebuild") {
      want = "\nre-building index file {I}\n" + test::progress_text(4);
    }
    for (const auto& [mark, path] :
         {std::pair{"{I}", at.shown_index()}, {"{Q}", at.shown_quote()}}) {
      for (size_t found; (found = want.find(mark)) != std::string::npos;) {
        want.replace(found, 3, path);
      }
    }
    // Twice: a damaged index is never changed by a failing run.
    for (int run_number = 0; run_number < 2; ++run_number) {
      RunResult run = test::run_program(at.dir.path(), {c.argument});
      EXPECT_EQ(run.output, expected("\n" + want));
      EXPECT_EQ(run.status, c.status);
      if (c.status == 0) {
        EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), good));
        break;
      }
      EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), c.index));
    }
    EXPECT_EQ(test::list_directory(at.dir.path()), at.listing({"dictorn.ndx"}));
  }

  if (!windows_program()) {
    SCOPED_TRACE("the index is a directory");
    Install at;
    test::write_file(at.quote(), quotes);
    test::make_directory(at.index());
    RunResult run = test::run_program(at.dir.path(), {});
    EXPECT_EQ(run.output, "\n\nerror reading " + at.index());
    EXPECT_EQ(run.status, 1);
  }
}

// ---- a quote file that is a directory ----

TEST(Faults, QuoteFileIsADirectory) {
  if (windows_program()) {
    GTEST_SKIP() << "the Windows search's handling is in windows_test.cc";
  }
  Install at;
  test::make_directory(at.quote());
  test::make_directory(at.dir.file("work"));
  test::ProgramRun run;
  run.program_dir = at.dir.path();
  run.work_dir = at.dir.file("work");
  RunResult result = test::run_program(run);
  EXPECT_EQ(result.output, "\n\ncannot find DICTORN.TXT");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test::list_directory(at.dir.file("work")), Names{});
  // The search passes over the directory to a file further on.
  test::write_file(at.dir.file("work/dictorn.txt"), "found\n");
  result = test::run_program(run);
  EXPECT_EQ(result.output, "\n\nre-building index file " +
                               at.dir.file("work/dictorn.ndx") + "\n" +
                               test::progress_text(2));
  EXPECT_EQ(result.status, 0);
  result = test::run_program(run);
  EXPECT_EQ(result.output, "\n  found\n\n");
}

// ---- NUL bytes and bytes of 0x80 and above in quote lines ----

TEST(Faults, NulAndHighBytesInQuoteLines) {
  using namespace std::string_literals;
  struct Line {
    std::string bytes;
    std::string console;  // the run's output after its leading line feed
  };
  const Line lines[] = {
      // A NUL byte ends the text of a line there.
      {"abc\0def"s, "  abc\n\n"},
      {"\0starts with NUL"s, "  \n\n"},
      {"`\0preformatted"s, "\n\n"},
      {"\xff\xfe\xe9 high \x80\x97 bytes",
       "  \xff\xfe\xe9 high \x80\x97 bytes\n\n"},
      {"\xff", "  \xff\n\n"},
      {"dash--\xe9 ` \xc3\xa9"
       "crit",
       "  dash--\xe9\n" + std::string(56, ' ') +
           "- \xc3\xa9"
           "crit\n\n"},
  };
  std::string quotes;
  for (const Line& line : lines) {
    quotes += line.bytes + "\n";
  }
  Install at;
  test::write_file(at.quote(), quotes);
  RunResult built = test::run_program(at.dir.path(), {});
  EXPECT_EQ(built.status, 0);
  EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), index_for(quotes)))
      << "NUL and high bytes count as bytes of their lines";
  for (size_t k = 0; k < std::size(lines); ++k) {
    SCOPED_TRACE(k);
    RunResult run = test::run_program(at.dir.path(), {std::to_string(k)});
    EXPECT_EQ(run.output, expected("\n" + lines[k].console));
    EXPECT_EQ(run.status, 1);
  }

  // In page mode high bytes pass unchanged; only a double hyphen becomes
  // the dash byte 0x97.
  test::write_file(at.dir.file("dictorn32.conf"), "");
  RunResult page =
      test::run_program(at.dir.path(), {}, {"QUERY_STRING=next=5"});
  std::string block =
      "<div align=\"left\">\n  dash\x97\xe9\n"
      "</div><div align=\"right\">\n- \xc3\xa9"
      "crit\n<br>\n"
      "</div></font>";
  EXPECT_NE(page.output.find(expected(block)), std::string::npos)
      << page.output;
  EXPECT_EQ(page.status, 1);
}

// ---- a huge query string ----

TEST(Faults, HugeQueryStringInTheQueryReader) {
  test::CleanState clean;
  const std::string mebibyte(1 << 20, '9');
  struct Case {
    std::string value;
    bool next_given;
    int32_t next_value;
    bool daily_given;
    bool error;
  };
  const Case cases[] = {
      {"next=" + mebibyte, true, INT32_MAX, false, false},
      {"next=-" + mebibyte, true, INT32_MIN, false, false},
      {"next=" + std::string(1 << 20, '0') + "7", true, 7, false, false},
      {"daily=" + mebibyte, false, 0, true, false},
      {"again=" + mebibyte, false, 0, false, false},
      {mebibyte, false, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 8));
    std::string entry = "QUERY_STRING=" + c.value;
    char* environment[] = {entry.data(), nullptr};
    RequestOptions options;
    read_request(environment, options);
    EXPECT_EQ(options.next_given, c.next_given);
    EXPECT_EQ(options.next_value, c.next_value);
    EXPECT_EQ(options.daily_given, c.daily_given);
    EXPECT_EQ(options.request_error != nullptr, c.error);
  }
}

TEST(Faults, HugeQueryStringThroughTheProgram) {
  if (windows_program()) {
    GTEST_SKIP() << "Windows limits a variable to 32767 characters";
  }
  // Linux takes no environment string longer than 32 pages (131072 bytes
  // with its terminator), so this is the largest QUERY_STRING a web server
  // can hand the program; the query reader gets 1 MiB above.
  const size_t longest = 131072 - 1 - std::string("QUERY_STRING=").size();
  Install at;
  test::write_file(at.quote(), numbered_quotes(10));
  test::write_file(at.dir.file("dictorn32.conf"), "");
  test::write_file(at.index(), index_for(numbered_quotes(10)));
  const std::string head =
      "Content-type: text/html\n\n<HTML><HEAD>\n"
      "<TITLE>DICTORN32 V2.0.00</TITLE>\n</HEAD><body>"
      "<h1>DICTORN32 V2.0.00</h1><br>\n";
  const std::string shown_last =
      head +
      "\n<font size=\"3\" face=\"Palatino Linotype,Palatino,Times\">"
      "<div align=\"left\">\n  quote 9\n<br>\n</div></font>";
  struct Case {
    std::string value;
    std::string output_start;
    bool whole;  // the output is exactly output_start
  };
  const Case cases[] = {
      {"next=" + std::string(longest - 5, '9'), shown_last, false},
      {"x" + std::string(longest - 1, '<'), head + "Parameter error<br><br>\n",
       true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.value.size(), longest);
    RunResult run =
        test::run_program(at.dir.path(), {}, {"QUERY_STRING=" + c.value});
    EXPECT_EQ(run.status, 1);
    if (c.whole) {
      // Nothing of the request is echoed into the page.
      EXPECT_EQ(run.output, c.output_start);
    } else {
      EXPECT_EQ(run.output.substr(0, c.output_start.size()), c.output_start);
      EXPECT_EQ(run.output.find("999"), std::string::npos);
    }
  }
}

// ---- a hostile directory and environment ----
//
// The program runs as root in directories that others can write, and as the
// web server's user: whatever someone puts at the names it uses must neither
// be overwritten nor make a run wait.

// A run that waits on a file is ended by SIGALRM after this long.
constexpr unsigned no_wait_seconds = 10;

// The temporary index name an earlier version used: the process id.
std::string pid_temporary(const Install& at, int pid) {
  return at.index() + "." + std::to_string(pid) + ".tmp";
}

TEST(Faults, WhatStandsAtTemporaryNamesIsNeverTouched) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  Install at;
  test::TempDir elsewhere;
  const std::string victim = elsewhere.file("victim");
  const std::string dangling = elsewhere.file("created");
  test::write_file(victim, "precious\n");
  // Links to a file outside, dangling links and foreign files, at the names
  // that the next few hundred processes would have used.
  const int next_pid = getpid();
  Names planted;
  for (int pid = next_pid; pid < next_pid + 300; ++pid) {
    std::string name = pid_temporary(at, pid);
    switch (pid % 3) {
    case 0:
      ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
      break;
    case 1:
      ASSERT_EQ(symlink(dangling.c_str(), name.c_str()), 0);
      break;
    default:
      test::write_file(name, "foreign\n");
      ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    }
    planted.push_back(name.substr(name.rfind('/') + 1));
  }
  std::string quotes = numbered_quotes(5);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "rebuild " << round);
    quotes += "more\n";
    test::write_file(at.quote(), quotes);
    RunResult run = test::run_program(at.dir.path(), {});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        test::same_bytes(test::read_file(at.index()), index_for(quotes)));
    // A new file of the program's own, not one of the planted ones.
    struct stat info;
    ASSERT_EQ(lstat(at.index().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0644u);
  }
  EXPECT_EQ(test::read_file(victim), "precious\n");
  EXPECT_FALSE(test::path_exists(dangling));
  EXPECT_EQ(test::list_directory(at.dir.path()), at.listing([&] {
    Names all = planted;
    all.push_back("dictorn.ndx");
    return all;
  }()));
  for (int pid = next_pid; pid < next_pid + 300; ++pid) {
    if (pid % 3 == 2) {
      EXPECT_EQ(test::read_file(pid_temporary(at, pid)), "foreign\n");
    }
  }
}

// The Windows program meets the same FIFOs and device links through Wine,
// which shows them to it as pipes and character devices.
TEST(Faults, NonRegularFilesArePassedOverWithoutWaiting) {
  enum class Kind { fifo, device_link };
  enum class Place { program, current, path };
  struct Case {
    std::string name;
    Kind kind;
    Place place;
    bool page;  // the tail template is looked for in page mode only
  };
  std::vector<Case> cases;
  for (Kind kind : {Kind::fifo, Kind::device_link}) {
    for (Place place : {Place::program, Place::current, Place::path}) {
      for (const char* name :
           {"dictorn32.conf", "dictorn32head.htm", "dictorn32tail.htm"}) {
        bool tail = std::string(name) == "dictorn32tail.htm";
        // The configuration that turns page mode on for the tail's case sits
        // in the PATH directory: plant the tail elsewhere there.
        if (!(tail && place == Place::path)) {
          cases.push_back({name, kind, place, tail});
        }
      }
      // The real quote file is the PATH directory's, found after these.
      if (place != Place::path) {
        cases.push_back({"dictorn.txt", kind, place, false});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.name << (c.kind == Kind::fifo ? " FIFO" : " /dev/zero")
                 << " in the "
                 << (c.place == Place::program   ? "program's directory"
                     : c.place == Place::current ? "current directory"
                                                 : "PATH directory"));
    Install at;
    test::TempDir current;
    test::TempDir path;
    // One quote: a page's random button then has one number to offer.
    test::write_file(path.file("dictorn.txt"), "the only quote\n");
    if (c.page) {
      test::write_file(path.file("dictorn32.conf"), "cgiserver=/q\n");
    }
    test::ProgramRun run;
    run.program_dir = at.dir.path();
    run.work_dir = current.path();
    run.env = {"PATH=" + path.path(), "QUERY_STRING=next=0"};
    run.args = {"0"};
    run.time_limit_seconds = no_wait_seconds;
    RunResult rebuild = test::run_program(run);
    ASSERT_EQ(rebuild.status, 0) << rebuild.output;
    RunResult before = test::run_program(run);

    const std::string dir = c.place == Place::program   ? at.dir.path()
                            : c.place == Place::current ? current.path()
                                                        : path.path();
    const std::string planted = dir + "/" + c.name;
    if (c.kind == Kind::fifo) {
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", planted.c_str()), 0);
    }
    RunResult after = test::run_program(run);
    EXPECT_EQ(after.signal, 0) << "the run waited on the planted file";
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.output, before.output);
  }

  for (Kind kind : {Kind::fifo, Kind::device_link}) {
    SCOPED_TRACE(kind == Kind::fifo ? "a FIFO at the index path"
                                    : "/dev/zero at the index path");
    Install at;
    test::write_file(at.quote(), "a quote\n");
    if (kind == Kind::fifo) {
      ASSERT_EQ(mkfifo(at.index().c_str(), 0666), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", at.index().c_str()), 0);
    }
    test::ProgramRun run;
    run.program_dir = at.dir.path();
    run.time_limit_seconds = no_wait_seconds;
    RunResult result = test::run_program(run);
    EXPECT_EQ(result.signal, 0) << "the run waited on the index";
    EXPECT_EQ(result.output, expected("\n\nerror reading " + at.shown_index()));
    EXPECT_EQ(result.status, 1);
    struct stat info;
    ASSERT_EQ(lstat(at.index().c_str(), &info), 0);
    EXPECT_EQ(kind == Kind::fifo, S_ISFIFO(info.st_mode));
    EXPECT_EQ(test::list_directory(at.dir.path()), at.listing({"dictorn.ndx"}));
  }
}

TEST(Faults, ClosedStandardStreamsNeverReceiveTheIndex) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"input and output closed", {0, 1}},
      {"output closed", {1}},
      {"all three closed", {0, 1, 2}},
  };
  // Enough progress text to fill standard output's buffer midway, so that
  // it is written out while the new index is open.
  const std::string quotes = numbered_quotes(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install at;
    place_stale(at, quotes, index_for(numbered_quotes(3)));
    test::ProgramRun run;
    run.program_dir = at.dir.path();
    std::vector<int> closed = c.closed;
    run.prepare = [closed] {
      for (int fd : closed) {
        close(fd);
      }
      return true;
    };
    RunResult rebuild = test::run_program(run);
    EXPECT_EQ(rebuild.status, 0);
    EXPECT_TRUE(
        test::same_bytes(test::read_file(at.index()), index_for(quotes)));
    EXPECT_EQ(test::read_file(at.quote()), quotes);
    EXPECT_EQ(test::list_directory(at.dir.path()), at.listing({"dictorn.ndx"}));
    // The run after it uses the index: nothing of the output went in.
    RunResult shown = test::run_program(at.dir.path(), {"19999"});
    EXPECT_EQ(shown.output, "\n  quote 19999\n\n");
    EXPECT_EQ(shown.status, 1);
  }
}

TEST(Faults, InterruptedRebuildRemovesItsTemporaryIndex) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  struct Case {
    const char* name;
    int signal_number;
    bool ignored_by_caller;  // as nohup leaves SIGHUP
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, false},
      {"a server ends the run", SIGTERM, false},
      {"the terminal closes", SIGHUP, false},
      {"SIGHUP under nohup", SIGHUP, true},
      {"Ctrl-\\", SIGQUIT, false},
      {"a CPU time limit", SIGXCPU, false},
      {"an alarm", SIGALRM, false},
      {"a virtual timer", SIGVTALRM, false},
      {"a profiling timer", SIGPROF, false},
      {"a user's signal", SIGUSR1, false},
      {"a user's other signal", SIGUSR2, false},
      {"a real-time signal", SIGRTMIN + 3, false},
      {"an ignored user's signal", SIGUSR1, true},
      // The program ignores SIGPIPE itself: writes to a closed pipe fail.
      {"SIGPIPE", SIGPIPE, true},
  };
  // Long enough that the rebuild blocks on its full output pipe, which the
  // test does not read, after the first piece of the table is written.
  const std::string quotes = numbered_quotes(200000);
  const std::string old_index = index_for(numbered_quotes(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install at;
    place_stale(at, quotes, old_index);
    test::ProgramRun run;
    run.program_dir = at.dir.path();
    bool ignored = c.ignored_by_caller;
    int signal_number = c.signal_number;
    run.prepare = [ignored, signal_number] {
      signal(signal_number, ignored ? SIG_IGN : SIG_DFL);
      // No core file for the signals that would write one.
      rlimit no_core = {0, 0};
      return setrlimit(RLIMIT_CORE, &no_core) == 0;
    };
    test::StartedRun started = test::start_program(run);
    ASSERT_GT(started.pid, 0);
    std::string temporary;
    for (int wait = 0; wait < 600 && temporary.empty(); ++wait) {
      for (const std::string& name : test::list_directory(at.dir.path())) {
        struct stat info;
        if (name.compare(0, 12, "dictorn.ndx.") == 0 &&
            stat(at.dir.file(name).c_str(), &info) == 0 && info.st_size > 0) {
          temporary = name;
        }
      }
      usleep(20000);
    }
    ASSERT_FALSE(temporary.empty()) << "the rebuild made no new index";
    // Named by 64 random bits, not by the process id.
    EXPECT_TRUE(std::regex_match(
        temporary, std::regex(R"(dictorn\.ndx\.[0-9a-f]{16}\.tmp)")))
        << temporary;
    kill(started.pid, c.signal_number);
    RunResult ended = test::finish_program(started);
    if (c.ignored_by_caller) {
      EXPECT_EQ(ended.status, 0);
      EXPECT_TRUE(
          test::same_bytes(test::read_file(at.index()), index_for(quotes)));
    } else {
      EXPECT_EQ(ended.signal, c.signal_number);
      EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), old_index));
    }
    EXPECT_EQ(test::list_directory(at.dir.path()), at.listing({"dictorn.ndx"}));
  }
}

// ---- edits the index's time must tell ----

using test::modified_ns;
using test::set_modified_ns;

// A time in the past that no clock gives by chance.
constexpr int64_t past_ns = int64_t{1600000000} * 1000000000 + 123456700;

// The same run as test::run_program, as a shell command: for runs under
// strace, whose leak checker in a sanitizer build does not work under
// ptrace.
std::string traced(const Install& at, const std::string& strace_options,
                   const std::string& output,
                   const std::string& log = "/dev/null") {
  return "cd " + at.dir.path() +
         " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
         " strace -qq -o " +
         log + " " + strace_options + " " + at.program + " >" + output;
}

TEST(Faults, EditDuringTheScanIsSeenByTheNextRun) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  // Long enough that the rebuild blocks on its full output pipe, which the
  // test does not read, once the first piece of the table is written.
  const std::string quotes = numbered_quotes(200000);
  Install at;
  test::write_file(at.quote(), quotes);
  set_modified_ns(at.quote(), past_ns);
  test::StartedRun started = start(at, {});
  ASSERT_GT(started.pid, 0);
  bool scanning = false;
  for (int wait = 0; wait < 600 && !scanning; ++wait) {
    for (const std::string& name : test::list_directory(at.dir.path())) {
      struct stat info;
      scanning = scanning || (name.compare(0, 12, "dictorn.ndx.") == 0 &&
                              stat(at.dir.file(name).c_str(), &info) == 0 &&
                              info.st_size > 0);
    }
    usleep(20000);
  }
  ASSERT_TRUE(scanning) << "the rebuild made no new index";
  // Two lines joined into one in place, a byte for a byte, behind the scan.
  int fd = open(at.quote().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, " ", 1, 7), 1);
  close(fd);
  std::string edited = quotes;
  edited[7] = ' ';
  RunResult first = test::finish_program(started);
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), index_for(quotes)));
  // The time the quote file had when the scan began.
  EXPECT_EQ(modified_ns(at.index()), past_ns);

  RunResult second = test::run_program(at.dir.path(), {});
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(test::same_bytes(
      second.output, expected("\n" + test::rebuilt(at.shown_index(), 200000))))
      << second.output.substr(0, 100);
  EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), index_for(edited)));
  RunResult shown = test::run_program(at.dir.path(), {"0"});
  EXPECT_EQ(shown.output, expected("\n  quote 0 quote 1\n\n"));
  EXPECT_EQ(shown.status, 1);
}

// Where the index's time cannot be set it keeps its own, later than the
// quote file's: the next run uses it rather than building it again.
TEST(Faults, IndexWhoseTimeCannotBeSetIsNotRebuiltAgain) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  if (const char* why = test::strace_missing()) {
    GTEST_SKIP() << why;
  }
  Install at;
  const std::string quotes = numbered_quotes(3);
  test::write_file(at.quote(), quotes);
  set_modified_ns(at.quote(), past_ns);
  const std::string output = at.dir.file("output");
  ASSERT_EQ(
      system(traced(at, "-e inject=utimensat:error=EPERM", output).c_str()) >>
          8,
      0);
  EXPECT_EQ(test::read_file(output),
            expected("\n" + test::rebuilt(at.shown_index(), 4)));
  ASSERT_EQ(unlink(output.c_str()), 0);
  EXPECT_TRUE(test::same_bytes(test::read_file(at.index()), index_for(quotes)));
  EXPECT_GT(modified_ns(at.index()), past_ns);
  for (int run = 0; run < 2; ++run) {
    RunResult shown = test::run_program(at.dir.path(), {"2"});
    EXPECT_EQ(shown.output, expected("\n  quote 2\n\n"));
    EXPECT_EQ(shown.status, 1);
  }
}

// A directory the run may not write: on the console a stale index is never
// read, whether its time or its size says so; the rebuild is tried and
// fails as it does for a missing index.
TEST(Faults, ReadOnlyDirectoryAndAStaleIndex) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  // Quote 1 of the older file starts at offset 4: "two" in the newer one.
  const std::string older = "one\ntwo three\n";
  const std::string newer = "one two\nthree\n";
  const std::string other_size = "one\ntwo\n";
  enum class Refusal { unprivileged_user, read_only_mount };
  PrivateMounts mounts;
  for (Refusal refusal :
       {Refusal::unprivileged_user, Refusal::read_only_mount}) {
    for (bool same_size : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << (refusal == Refusal::unprivileged_user
                           ? "as an unprivileged user"
                           : "a read-only bind mount")
                   << (same_size ? ", time-stale" : ", size-stale"));
      if (refusal == Refusal::read_only_mount && !mounts.ready) {
        GTEST_SKIP() << "no private mount namespace here: the mount case "
                        "needs CAP_SYS_ADMIN";
      }
      Install at;
      const std::string quotes = same_size ? newer : other_size;
      test::write_file(at.quote(), quotes);
      test::write_file(at.index(), index_for(older));
      set_modified_ns(at.index(), past_ns);
      set_modified_ns(at.quote(), past_ns + 1000000000);
      test::ProgramRun run;
      run.program_dir = at.dir.path();
      run.args = {"1"};
      if (refusal == Refusal::unprivileged_user) {
        ASSERT_EQ(chmod(at.dir.path().c_str(), 0755), 0);
        run.prepare = [] {
          return setgid(test::unprivileged_id) == 0 &&
                 setuid(test::unprivileged_id) == 0;
        };
      } else {
        ASSERT_TRUE(mounts.bind_read_only(at.dir.path()));
      }
      RunResult result = test::run_program(run);
      EXPECT_EQ(result.output, cannot_create_output(at, !same_size));
      EXPECT_EQ(result.status, 1);
      if (refusal == Refusal::read_only_mount) {
        mounts.undo(at.dir.path());
      }
      EXPECT_TRUE(
          test::same_bytes(test::read_file(at.index()), index_for(older)));
      EXPECT_EQ(modified_ns(at.index()), past_ns);
      EXPECT_EQ(test::list_directory(at.dir.path()),
                at.listing({"dictorn.ndx"}));
      // Once the directory takes it, the index is rebuilt.
      check_recovers(at, quotes, !same_size);
    }
  }
}

// The order of a rebuild's system calls, as strace records them: the
// directory that holds the quote file is opened once and checked to hold
// the file the run has open; in it, by its handle, the new index is created
// exclusively, stored, closed and renamed, and the rename is stored by
// syncing the directory.
TEST(Faults, NewIndexReachesStorageBeforeItReplacesTheOld) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  if (const char* why = test::strace_missing()) {
    GTEST_SKIP() << why;
  }
  Install at;
  test::write_file(at.quote(), numbered_quotes(10));
  const std::string log = at.dir.file("trace");
  const std::string output = at.dir.file("output");
  ASSERT_EQ(system(traced(at,
                          "-e trace=openat,open,newfstatat,fstatat64,fsync,"
                          "fdatasync,close,rename,renameat,renameat2",
                          output, log)
                       .c_str()) >>
                8,
            0);
  std::string trace = test::read_file(log);
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(unlink(output.c_str()), 0);
  EXPECT_TRUE(test::same_bytes(test::read_file(at.index()),
                               index_for(numbered_quotes(10))));

  auto escaped = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                              R"(\$&)");
  };
  std::smatch pinned;
  ASSERT_TRUE(std::regex_search(
      trace, pinned,
      // musl's open() is the plain system call, glibc's an openat.
      std::regex("(?:open\\(|openat\\(AT_FDCWD, )\"" + escaped(at.dir.path()) +
                 "\", [A-Z_|]*O_DIRECTORY[^)]*\\) = ([0-9]+)")))
      << trace;
  const std::string directory = pinned[1];
  std::string rest = pinned.suffix();
  const std::string in_directory = "\\(" + directory + ", \"";
  std::smatch checked;
  EXPECT_TRUE(std::regex_search(
      rest, checked,
      std::regex("fstatat(64)?" + in_directory + "dictorn\\.txt\"")))
      << trace;
  std::smatch created;
  ASSERT_TRUE(std::regex_search(
      rest, created,
      std::regex("openat" + in_directory +
                 "(dictorn\\.ndx\\.[0-9a-f]{16}\\.tmp)\", ([A-Z_|]+), "
                 "(0[0-7]+)\\) = ([0-9]+)")))
      << trace;
  EXPECT_LT(checked.position(0), created.position(0)) << trace;
  const std::string temporary = created[1];
  const std::string flags = created[2];
  for (const char* flag : {"O_CREAT", "O_EXCL", "O_NOFOLLOW", "O_CLOEXEC"}) {
    EXPECT_NE(flags.find(flag), std::string::npos) << flags;
  }
  EXPECT_EQ(created[3].str(), "0644");
  const std::string fd = created[4];
  rest = created.suffix();
  size_t synced = rest.find("fsync(" + fd + ")");
  size_t closed = rest.find("close(" + fd + ")");
  std::smatch renamed;
  ASSERT_TRUE(std::regex_search(
      rest, renamed,
      std::regex("renameat2?" + in_directory + escaped(temporary) + "\", " +
                 directory + ", \"dictorn\\.ndx\"")))
      << trace;
  size_t at_rename = static_cast<size_t>(renamed.position(0));
  EXPECT_LT(synced, closed) << trace;
  EXPECT_LT(closed, at_rename) << trace;
  size_t directory_synced = rest.find("fsync(" + directory + ")", at_rename);
  EXPECT_NE(directory_synced, std::string::npos) << trace;
  EXPECT_LT(directory_synced, rest.find("close(" + directory + ")", at_rename))
      << trace;
}

// ---- a root run in a directory someone else controls ----

// Whether the user `id` can open `path` for reading: tried in a child that
// takes that identity.
bool readable_by(uid_t id, const std::string& path) {
  test::RunResult run = test::run_in_child([&] {
    if (setgid(id) != 0 || setuid(id) != 0) {
      _exit(2);
    }
    int fd = open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  });
  EXPECT_NE(run.status, 2) << "could not become user " << id;
  return run.status == 0;
}

// The index takes the quote file's read bits: a link to a file only root
// may read gives an index only root may read, though a run by root made it
// in a directory anyone can read.
TEST(Faults, IndexIsNoMoreReadableThanTheQuoteFile) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as another user, which needs root";
  }
  struct Case {
    mode_t quote_mode;
    mode_t index_mode;
    bool linked;  // dictorn.txt a symbolic link to the file
  };
  const Case cases[] = {
      {0600, 0600, true},  {0600, 0600, false}, {0640, 0640, false},
      {0644, 0644, false}, {0666, 0644, false},  // never wider than 0644
      {0444, 0444, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.quote_mode
                                    << (c.linked ? " behind a link" : ""));
    Install at;
    test::TempDir secrets;
    ASSERT_EQ(chmod(at.dir.path().c_str(), 0755), 0);
    const std::string file = c.linked ? secrets.file("secret") : at.quote();
    test::write_file(file, numbered_quotes(5));
    ASSERT_EQ(chmod(file.c_str(), c.quote_mode), 0);
    if (c.linked) {
      ASSERT_EQ(symlink(file.c_str(), at.quote().c_str()), 0);
    }
    test::ProgramRun run;
    run.program_dir = at.dir.path();
    run.prepare = [] {
      umask(0);
      return true;
    };
    RunResult rebuild = test::run_program(run);
    ASSERT_EQ(rebuild.status, 0) << rebuild.output;
    struct stat info;
    ASSERT_EQ(stat(at.index().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.index_mode);
    EXPECT_EQ(readable_by(test::unprivileged_id, at.index()),
              (c.quote_mode & 0004) != 0);
  }
}

// A quote file cut short while the scan reads it, and given back its bytes
// before the scan is checked: the scan ended before the stored size, so the
// index is not made. strace holds the reads where the test acts.
TEST(Faults, QuoteFileCutShortDuringTheScan) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  if (const char* why = test::strace_missing()) {
    GTEST_SKIP() << why;
  }
  const std::string quotes = numbered_quotes(200000);
  Install at;
  test::write_file(at.quote(), quotes);
  const std::string log = at.dir.file("trace");
  const std::string output = at.dir.file("output");
  // The 9th read is held before it starts, and so is the 10th, which the
  // check after the scan makes.
  const std::string command =
      traced(at, "-e trace=pread64 -e inject=pread64:delay_enter=2s:when=9..10",
             output, log);
  pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits until the trace shows `reads` finished reads; returns the offset
  // just after the last of them.
  auto after_reads = [&](size_t reads) -> int64_t {
    for (int wait = 0; wait < 1000; ++wait) {
      std::string trace = test::path_exists(log) ? test::read_file(log) : "";
      std::vector<std::string> done;
      std::smatch read;
      std::regex finished(R"(pread64\(\d+, .*, (\d+)\) +=  *(\d+))");
      for (auto it = std::sregex_iterator(trace.begin(), trace.end(), finished);
           it != std::sregex_iterator(); ++it) {
        done.push_back((*it)[1].str() + " " + (*it)[2].str());
      }
      if (done.size() >= reads) {
        int64_t offset = 0;
        int64_t got = 0;
        sscanf(done[reads - 1].c_str(), "%ld %ld", &offset, &got);
        return offset + got;
      }
      usleep(10000);
    }
    return -1;
  };
  int64_t cut = after_reads(8);
  ASSERT_GT(cut, 0) << test::read_file(log);
  ASSERT_LT(cut, static_cast<int64_t>(quotes.size()));
  ASSERT_EQ(truncate(at.quote().c_str(), cut), 0);
  // The 9th read found the end; now the bytes come back.
  ASSERT_EQ(after_reads(9), cut) << test::read_file(log);
  test::write_file(at.quote(), quotes);
  int status = 0;
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string shown = test::read_file(output);
  const std::string message =
      "\n" + at.shown_quote() + " changed while it was indexed";
  EXPECT_TRUE(shown.size() > message.size() &&
              shown.compare(shown.size() - message.size(), message.size(),
                            message) == 0)
      << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0);
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(unlink(output.c_str()), 0);
  EXPECT_EQ(test::list_directory(at.dir.path()), at.listing());
  check_recovers(at, quotes, false);
}

// Root runs in a directory that another user swaps, again and again, with
// a link to a third user's directory (an atomic rename exchange), whose
// index is stale: whatever path the run found its quote file by, it never
// writes into the third directory, nor into the other user's: root writes
// no index where a user other than root can change the way there.
TEST(Faults, DirectorySwappedUnderARootRun) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as another user, which needs root";
  }
  test::TempDir root;
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  // The program, in a directory of root's with nothing else.
  const std::string bin = root.file("bin");
  test::make_directory(bin);
  test::install_program(bin);
  // The third user's site: a quote file and its index, read-only to others.
  const std::string site = root.file("site");
  test::make_directory(site);
  test::write_file(site + "/dictorn.txt", numbered_quotes(7));
  {
    test::ProgramRun build;
    build.program_dir = site;
    ASSERT_EQ(test::run_program(build).status, 0);
  }
  const std::string site_index = test::read_file(site + "/dictorn.ndx");
  // An edit that keeps the size: the index is stale by its time alone, and
  // a run that may write there rebuilds it.
  test::set_modified_ns(site + "/dictorn.txt",
                        test::modified_ns(site + "/dictorn.ndx") + 1000000000);
  struct stat before;
  ASSERT_EQ(stat((site + "/dictorn.ndx").c_str(), &before), 0);
  const Names site_files = test::list_directory(site);
  // The attacker's home, its directory with a quote file, and the link.
  const std::string home = root.file("home");
  const std::string own = home + "/d";
  const std::string link = home + "/swap";
  test::make_directory(home);
  test::make_directory(own);
  test::write_file(own + "/dictorn.txt", numbered_quotes(3));
  ASSERT_EQ(symlink(site.c_str(), link.c_str()), 0);
  for (const std::string& path : {home, own, own + "/dictorn.txt", link}) {
    ASSERT_EQ(
        lchown(path.c_str(), test::unprivileged_id, test::unprivileged_id), 0);
  }
  // Each run starts in the attacker's directory itself, whatever its name
  // at that moment: the program finds its quote file by that name.
  const int own_handle = open(own.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(own_handle, 0);
  // The attacker swaps the directory with the link, for a few seconds.
  pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (setgid(test::unprivileged_id) != 0 ||
        setuid(test::unprivileged_id) != 0) {
      _exit(2);
    }
    alarm(10);
    for (;;) {
      syscall(SYS_renameat2, AT_FDCWD, own.c_str(), AT_FDCWD, link.c_str(),
              RENAME_EXCHANGE);
      syscall(SYS_renameat2, AT_FDCWD, own.c_str(), AT_FDCWD, link.c_str(),
              RENAME_EXCHANGE);
    }
  }
  int runs = 0;
  int shown = 0;
  for (test::Tries tries(3); tries.go_on();) {
    test::ProgramRun run;
    run.program_dir = bin;
    run.work_dir = "/proc/self/fd/" + std::to_string(own_handle);
    RunResult result = test::run_program(run);
    ++runs;
    // A quote of either directory (status 1, as every console run that
    // shows one), or the refusal to build the index; never a rebuild.
    bool refused =
        result.output.find("\ncannot open new ") != std::string::npos;
    ASSERT_EQ(result.status, 1) << result.output;
    ASSERT_TRUE(refused ||
                result.output.find("re-building") == std::string::npos)
        << result.output;
    shown += refused ? 0 : 1;
    ASSERT_TRUE(test::read_file(site + "/dictorn.ndx") == site_index)
        << "run " << runs << " replaced the site's index:\n"
        << result.output;
    ASSERT_EQ(test::list_directory(site), site_files)
        << "run " << runs << " wrote into the site:\n"
        << result.output;
  }
  kill(attacker, SIGKILL);
  int status = 0;
  waitpid(attacker, &status, 0);
  close(own_handle);
  struct stat after;
  ASSERT_EQ(stat((site + "/dictorn.ndx").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The attacker's directory back under its own name: root left nothing
  // there either.
  struct stat own_name;
  ASSERT_EQ(lstat(own.c_str(), &own_name), 0);
  if (S_ISLNK(own_name.st_mode)) {
    ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, own.c_str(), AT_FDCWD,
                      link.c_str(), RENAME_EXCHANGE),
              0);
  }
  EXPECT_EQ(test::list_directory(own), Names{"dictorn.txt"});
  printf("%d root runs, %d showed a quote\n", runs, shown);
}

// Whether the unprivileged user can open `path` for reading: root's own
// look would ignore every mode.
bool readable_by_unprivileged(const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(test::unprivileged_id) != 0 ||
        setuid(test::unprivileged_id) != 0) {
      _exit(2);
    }
    _exit(open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The index tells the quote file's line count and every line's length: a
// root run leaves none that a user who cannot read the quote file can read.
// Each case's quote file is one the unprivileged user cannot read, for a
// reason its own mode does not show.
TEST(Faults, RootRunsIndexIsNoMoreReadableThanItsQuoteFile) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as another user, which needs root";
  }
  struct Case {
    const char* name;
    // Makes the directory the run starts in, below `top`; returns it.
    std::function<std::string(const std::string& top)> arrange;
    bool built;  // an index is built (else the run refuses to build one)
  };
  // A quote file of mode 0644 in a home of mode 0700.
  auto private_home = [](const std::string& top) {
    const std::string home = top + "/home";
    test::make_directory(home);
    EXPECT_EQ(chmod(home.c_str(), 0700), 0);
    test::write_file(home + "/quotes.txt", numbered_quotes(4));
    EXPECT_EQ(chmod((home + "/quotes.txt").c_str(), 0644), 0);
    return home + "/quotes.txt";
  };
  const Case cases[] = {
      {"another user's directory, its quote file a link into a 0700 home",
       [&](const std::string& top) {
         const std::string theirs = top + "/theirs";
         test::make_directory(theirs);
         EXPECT_EQ(symlink(private_home(top).c_str(),
                           (theirs + "/dictorn.txt").c_str()),
                   0);
         EXPECT_EQ(lchown(theirs.c_str(), test::unprivileged_id,
                          test::unprivileged_id),
                   0);
         return theirs;
       },
       false},
      {"root's directory, its quote file a link into a 0700 home",
       [&](const std::string& top) {
         const std::string site = top + "/site";
         test::make_directory(site);
         EXPECT_EQ(symlink(private_home(top).c_str(),
                           (site + "/dictorn.txt").c_str()),
                   0);
         return site;
       },
       true},
      {"a setgid directory of the user's group, a 0640 file of root's group",
       [&](const std::string& top) {
         const std::string site = top + "/site";
         test::make_directory(site);
         EXPECT_EQ(chown(site.c_str(), 0, test::unprivileged_id), 0);
         EXPECT_EQ(chmod(site.c_str(), 02755), 0);
         test::write_file(site + "/dictorn.txt", numbered_quotes(4));
         EXPECT_EQ(chown((site + "/dictorn.txt").c_str(), 0, 0), 0);
         EXPECT_EQ(chmod((site + "/dictorn.txt").c_str(), 0640), 0);
         return site;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string bin = top.file("bin");
    test::make_directory(bin);
    test::install_program(bin);
    const std::string start = c.arrange(top.path());
    ASSERT_FALSE(readable_by_unprivileged(start + "/dictorn.txt"));
    test::ProgramRun run;
    run.program_dir = bin;
    run.work_dir = start;
    RunResult result = test::run_program(run);
    const std::string index = start + "/dictorn.ndx";
    if (c.built) {
      EXPECT_EQ(result.status, 0) << result.output;
      ASSERT_TRUE(test::path_exists(index));
      EXPECT_FALSE(readable_by_unprivileged(index));
      // And the run after it shows a quote through it.
      run.args = {"2"};
      EXPECT_EQ(test::run_program(run).output, expected("\n  quote 2\n\n"));
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.output.find("\ncannot open new " + index),
                std::string::npos)
          << result.output;
      EXPECT_FALSE(test::path_exists(index));
    }
  }
}

// Another process exchanges the quote file, again and again, with a FIFO
// that a writer waits on and then writes into: the file search judges the
// very handle it opened (without waiting), so no run waits and none reads
// what the writer wrote.
TEST(Faults, FifoExchangedWithTheQuoteFileIsNeverRead) {
  if (windows_program()) {
    GTEST_SKIP() << posix_only;
  }
  test::TempDir top;
  const std::string bin = top.file("bin");
  const std::string site = top.file("site");
  test::make_directory(bin);
  test::make_directory(site);
  test::install_program(bin);
  test::write_file(site + "/dictorn.txt", numbered_quotes(3));
  {
    test::ProgramRun build;
    build.program_dir = bin;
    build.work_dir = site;
    ASSERT_EQ(test::run_program(build).status, 0);
  }
  // The FIFO, under a second name outside the site that the writer opens.
  const std::string fifo = site + "/other";
  const std::string watched = top.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(link(fifo.c_str(), watched.c_str()), 0);
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    alarm(30);
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
      // Returns only when a reader opens the FIFO.
      int fd = open(watched.c_str(), O_WRONLY);
      if (fd >= 0) {
        if (write(reports[1], "o", 1) != 1) {
          _exit(3);
        }
        // Fails once the reader has gone; SIGPIPE is ignored below.
        ssize_t written = write(fd, "from the fifo\n", 14);
        (void)written;
        close(fd);
      }
    }
  }
  pid_t exchanger = fork();
  ASSERT_GE(exchanger, 0);
  if (exchanger == 0) {
    alarm(30);
    const std::string quote = site + "/dictorn.txt";
    for (;;) {
      syscall(SYS_renameat2, AT_FDCWD, quote.c_str(), AT_FDCWD, fifo.c_str(),
              RENAME_EXCHANGE);
    }
  }
  close(reports[1]);
  int runs = 0;
  int shown = 0;
  for (test::Tries tries(3); tries.go_on();) {
    test::ProgramRun run;
    run.program_dir = bin;
    run.work_dir = site;
    run.args = {"1"};
    run.time_limit_seconds = 10;
    RunResult result = test::run_program(run);
    ++runs;
    // Ended by itself: a quote, or a message.
    ASSERT_EQ(result.signal, 0) << result.output;
    EXPECT_EQ(result.output.find("fifo"), std::string::npos) << result.output;
    shown += result.output.find("quote 1") != std::string::npos ? 1 : 0;
  }
  kill(exchanger, SIGKILL);
  kill(writer, SIGKILL);
  waitpid(exchanger, nullptr, 0);
  waitpid(writer, nullptr, 0);
  char opened[4096];
  ssize_t opens = read(reports[0], opened, sizeof opened);
  close(reports[0]);
  EXPECT_GT(shown, 0) << runs << " runs";
  printf(
      "%d runs, %d showed the quote, the FIFO opened unread %zd times "
      "(counted to 4096)\n",
      runs, shown, opens < 0 ? 0 : opens);
}

}  // namespace
