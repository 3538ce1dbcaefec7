// The index follows every edit of the quote file: one that changes its size
// by the stored size, one that keeps it by the modification time the index
// takes from the quote file. Run end to end, on the console, in the page and
// through the API, each output compared byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "page_support.h"
#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

using test::modified_ns;
using test::set_modified_ns;

// An edit comes after the rebuild that preceded it. A test's edit may follow
// within one tick of the file system's clock and get the very time the
// index holds; a person's never does, so the test moves it on by 1 ms.
void edit_later(const std::string& quote, const std::string& index,
                const std::string& bytes) {
  test::write_file(quote, bytes);
  int64_t indexed = modified_ns(index);
  if (modified_ns(quote) <= indexed) {
    set_modified_ns(quote, indexed + 1000000);
  }
}

// The lines of a quote file of LF-ended lines.
std::vector<std::string> lines_of(const std::string& quotes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < quotes.size();) {
    size_t end = quotes.find('\n', at);
    lines.push_back(quotes.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// One installation: the program with its quote file, and in page mode the
// configuration that turns it on.
struct Install {
  test::TempDir dir;
  std::string program = test::install_program(dir.path());
  std::string quote() const { return dir.file("dictorn.txt"); }
  std::string index() const { return dir.file("dictorn.ndx"); }
};

enum class Mode { console, page, api };

const char* mode_name(Mode mode) {
  return mode == Mode::console ? "console"
         : mode == Mode::page  ? "page"
                               : "API";
}

// A run asking for quote k in `mode`.
RunResult ask(const Install& at, Mode mode, int k) {
  std::string number = std::to_string(k);
  switch (mode) {
  case Mode::console:
    return test::run_program(at.dir.path(), {number});
  case Mode::page:
    return test::run_program(at.dir.path(), {},
                             {"QUERY_STRING=next=" + number});
  case Mode::api:
    break;
  }
  return test::run_program(at.dir.path(), {},
                           {"PATH_INFO=/quote/" + number + ".txt",
                            "QUERY_STRING=", "SCRIPT_NAME=/cgi-bin/dictorn"});
}

// What the program shows of quote k, `line`, in `mode`, as far as it does
// not depend on the clock (a page's random button does).
void check_shows(const RunResult& run, Mode mode, const std::string& line,
                 const RunResult* fresh_answer) {
  EXPECT_EQ(run.status, 1);
  switch (mode) {
  case Mode::console:
    EXPECT_EQ(run.output, expected("\n  " + line + "\n\n"));
    break;
  case Mode::page:
    EXPECT_NE(run.output.find(expected("\n  " + line + "\n<br>\n")),
              std::string::npos)
        << run.output;
    break;
  case Mode::api:
    // The answer of an installation that never had another quote file.
    EXPECT_EQ(run.output, fresh_answer->output);
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    break;
  }
}

// What a run that rebuilds writes before the rebuild's own text.
std::string run_start(Mode mode) {
  return mode == Mode::page
             ? std::string(page_header) + built_in_page_head + "\n"
             : "\n";
}

// The rebuild's text: the page has no progress text.
std::string rebuild_text(const Install& at, Mode mode, size_t quotes) {
  std::string shown = test::shown_path(at.index());
  return mode == Mode::page
             ? "\nre-building index file " + shown + "\n"
             : test::rebuilt(shown, static_cast<int>(quotes) + 1);
}

void install_mode(const Install& at, Mode mode) {
  if (mode != Mode::console) {
    test::write_file(at.dir.file("dictorn32.conf"), "");
  }
}

TEST(IndexEdits, EditsThatKeepTheSizeAreSeen) {
  struct Edit {
    const char* name;
    std::string before;
    std::string after;
  };
  const Edit edits[] = {
      {"lines sorted", "pear\napple\nfig\nbanana\n",
       "apple\nbanana\nfig\npear\n"},
      {"two lines swapped", "first line\nsecond\nthird one\n",
       "second\nfirst line\nthird one\n"},
      {"a line break moved", "one\ntwo three\nfour\n",
       "one two\nthree\nfour\n"},
      {"a quote replaced by one of equal length", "alpha\nbravo\n",
       "alpha\nwhisk\n"},
  };
  for (const Edit& edit : edits) {
    ASSERT_EQ(edit.before.size(), edit.after.size()) << edit.name;
    for (Mode mode : {Mode::console, Mode::page, Mode::api}) {
      SCOPED_TRACE(testing::Message() << edit.name << ", " << mode_name(mode));
      Install at;
      install_mode(at, mode);
      test::write_file(at.quote(), edit.before);
      RunResult built = test::run_program(at.dir.path(), {});
      ASSERT_EQ(built.status, 0) << built.output;

      edit_later(at.quote(), at.index(), edit.after);
      std::vector<std::string> lines = lines_of(edit.after);
      if (mode == Mode::api) {
        // The API rebuilds and answers at once.
        Install fresh;
        install_mode(fresh, mode);
        test::write_file(fresh.quote(), edit.after);
        RunResult first = ask(at, mode, 0);
        RunResult fresh_first = ask(fresh, mode, 0);
        check_shows(first, mode, lines[0], &fresh_first);
        for (size_t k = 1; k < lines.size(); ++k) {
          RunResult fresh_answer = ask(fresh, mode, static_cast<int>(k));
          check_shows(ask(at, mode, static_cast<int>(k)), mode, lines[k],
                      &fresh_answer);
        }
        continue;
      }
      // No size message: the rebuild's text follows at once.
      RunResult rebuild = ask(at, mode, 1);
      EXPECT_EQ(rebuild.output, expected(run_start(mode) +
                                         rebuild_text(at, mode, lines.size())));
      EXPECT_EQ(rebuild.status, 0);
      for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "quote " << k);
        check_shows(ask(at, mode, static_cast<int>(k)), mode, lines[k],
                    nullptr);
      }
    }
  }
}

// Either way the size changed, the size message and a rebuild.
TEST(IndexEdits, SizeDifferenceEitherWay) {
  struct Case {
    const char* name;
    std::string after;
  };
  const std::string before = "one\ntwo\nthree\n";
  const Case cases[] = {
      {"the file shrank", "one\ntwo\n"},
      {"the file grew", "one\ntwo\nthree\nfour\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install at;
    test::write_file(at.quote(), before);
    ASSERT_EQ(test::run_program(at.dir.path(), {}).status, 0);
    test::write_file(at.quote(), c.after);
    std::vector<std::string> lines = lines_of(c.after);
    RunResult rebuild = test::run_program(at.dir.path(), {});
    EXPECT_EQ(rebuild.output,
              expected("\n\ntext file size difference\n" +
                       rebuild_text(at, Mode::console, lines.size())));
    EXPECT_EQ(rebuild.status, 0);
    check_shows(ask(at, Mode::console, static_cast<int>(lines.size()) - 1),
                Mode::console, lines.back(), nullptr);
  }
}

// The index holds the quote file's time: an index later than the quote file
// is current, and one rebuild settles a time-stale index.
TEST(IndexEdits, IndexTakesTheQuoteFilesTime) {
  Install at;
  test::write_file(at.quote(), "a\nb\n");
  // A time no clock tick gives by chance, in the past.
  const int64_t chosen = int64_t{1600000000} * 1000000000 + 123456700;
  set_modified_ns(at.quote(), chosen);
  ASSERT_EQ(test::run_program(at.dir.path(), {}).status, 0);
  // To the full resolution: nanoseconds here, 100 ns on Windows.
  EXPECT_EQ(modified_ns(at.index()), chosen);
  EXPECT_EQ(test::run_program(at.dir.path(), {"1"}).output,
            expected("\n  b\n\n"));
  // Later by the least step Windows keeps: stale.
  set_modified_ns(at.quote(), chosen + 100);
  RunResult rebuild = test::run_program(at.dir.path(), {"1"});
  EXPECT_EQ(rebuild.status, 0) << rebuild.output;
  EXPECT_EQ(modified_ns(at.index()), chosen + 100);
  EXPECT_EQ(test::run_program(at.dir.path(), {"1"}).status, 1);
}

// A same-size file put back with an older time than the index's, as "cp -p"
// of an older version does: the index's size and time agree with it, but
// the quote's offset no longer starts a line. The index is rebuilt.
TEST(IndexEdits, CopiedBackWithAnOlderTimeIsCaught) {
  Install at;
  const std::string older = "one\ntwo three\n";
  const std::string newer = "one two\nthree\n";
  test::write_file(at.quote(), older);
  const int64_t older_time = modified_ns(at.quote());
  edit_later(at.quote(), at.quote(), newer);
  ASSERT_EQ(test::run_program(at.dir.path(), {}).status, 0);
  test::write_file(at.quote(), older);
  set_modified_ns(at.quote(), older_time);
  // Quote 1 starts at offset 8 in the newer file, inside "two three".
  RunResult run = test::run_program(at.dir.path(), {"1"});
  EXPECT_EQ(run.output, expected("\n" + rebuild_text(at, Mode::console, 2)));
  EXPECT_EQ(run.status, 0);
  run = test::run_program(at.dir.path(), {"1"});
  EXPECT_EQ(run.output, expected("\n  two three\n\n"));
  EXPECT_EQ(run.status, 1);
}

// Where the edited file stands and how it got there.
enum class Place { writable, unprivileged_user, read_only_mount, copied_back };

const char* place_name(Place place) {
  switch (place) {
  case Place::writable:
    return "a writable directory";
  case Place::unprivileged_user:
    return "a directory the run may not write";
  case Place::read_only_mount:
    return "a read-only bind mount";
  case Place::copied_back:
    break;
  }
  return "copied back with an older time";
}

// How one run ended, of what it may end in.
enum class Ending { quote, rebuild, refusal, other };

// Every edit of a live quote file, in every place, through every form: each
// answer is the asked quote of the file as it is now, a rebuild (after
// which the quote is shown), or, on the console where the index cannot be
// rebuilt, the rebuild's failure; never a piece of another line. A page or
// an answer where the index cannot be rebuilt reads the quote file itself
// and says so in the server's log.
TEST(IndexEdits, EveryEditEverywhereShowsWholeQuotes) {
  if (test::windows_program()) {
    GTEST_SKIP() << "file modes and mounts of the POSIX program";
  }
  struct Edit {
    const char* name;
    std::string before;
    std::string after;
  };
  const Edit edits[] = {
      {"lines sorted", "pear\napple\nfig\nbanana\n",
       "apple\nbanana\nfig\npear\n"},
      {"two lines swapped", "first line\nsecond\nthird one\n",
       "second\nfirst line\nthird one\n"},
      {"a line break moved", "one\ntwo three\nfour\n",
       "one two\nthree\nfour\n"},
      {"a quote replaced by one of equal length", "alpha\nbravo\n",
       "alpha\nwhisk\n"},
      {"a quote appended", "alpha\nbravo\n", "alpha\nbravo\ncharlie\n"},
      {"a quote removed", "alpha\nbravo\ncharlie\n", "alpha\ncharlie\n"},
  };
  test::PrivateMounts mounts;
  test::TempDir logs;
  for (const Edit& edit : edits) {
    const std::vector<std::string> lines = lines_of(edit.after);
    const bool size_differs = edit.before.size() != edit.after.size();
    for (Mode mode : {Mode::console, Mode::page, Mode::api}) {
      // The answers of an installation that only ever had the new file.
      std::vector<RunResult> fresh_answers;
      if (mode == Mode::api) {
        Install fresh;
        install_mode(fresh, mode);
        test::write_file(fresh.quote(), edit.after);
        for (size_t k = 0; k < lines.size(); ++k) {
          fresh_answers.push_back(ask(fresh, mode, static_cast<int>(k)));
        }
      }
      for (Place place : {Place::writable, Place::unprivileged_user,
                          Place::read_only_mount, Place::copied_back}) {
        SCOPED_TRACE(testing::Message() << edit.name << ", " << mode_name(mode)
                                        << ", " << place_name(place));
        if (place == Place::read_only_mount && !mounts.ready) {
          continue;  // no CAP_SYS_ADMIN: the other places still run
        }
        Install at;
        install_mode(at, mode);
        test::write_file(at.quote(), edit.before);
        ASSERT_EQ(test::run_program(at.dir.path(), {}).status, 0);
        if (place == Place::copied_back) {
          // An older copy of the file, its time kept, put back.
          int64_t indexed = modified_ns(at.index());
          test::write_file(at.quote(), edit.after);
          set_modified_ns(at.quote(), indexed - 60 * int64_t{1000000000});
        } else {
          edit_later(at.quote(), at.index(), edit.after);
        }
        const bool refused = place == Place::unprivileged_user ||
                             place == Place::read_only_mount;
        if (place == Place::read_only_mount) {
          ASSERT_TRUE(mounts.bind_read_only(at.dir.path()));
        } else if (place == Place::unprivileged_user) {
          ASSERT_EQ(chmod(at.dir.path().c_str(), 0755), 0);
        }
        const std::string shown_index = test::shown_path(at.index());
        const std::string size_text =
            size_differs ? "\ntext file size difference\n" : "";
        const std::string rebuild_output = expected(
            run_start(mode) + size_text + rebuild_text(at, mode, lines.size()));
        const std::string refusal_output =
            expected("\n" + size_text + "\nre-building index file " +
                     shown_index + "\n\ncannot open new " + shown_index);
        const std::string log_line =
            "dictorn: " + at.index() +
            " is out of date and cannot be rebuilt here; run "
            "dictorn-reindex\n";
        int rebuilds = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
          SCOPED_TRACE(testing::Message() << "quote " << k);
          test::ProgramRun run;
          run.program_dir = at.dir.path();
          run.error_file = logs.file("errors");
          if (mode == Mode::console) {
            run.args = {std::to_string(k)};
          } else if (mode == Mode::page) {
            run.env = {"QUERY_STRING=next=" + std::to_string(k)};
          } else {
            run.env = {"PATH_INFO=/quote/" + std::to_string(k) + ".txt",
                       "QUERY_STRING=", "SCRIPT_NAME=/cgi-bin/dictorn"};
          }
          if (place == Place::unprivileged_user) {
            run.prepare = [] {
              return setgid(test::unprivileged_id) == 0 &&
                     setuid(test::unprivileged_id) == 0;
            };
          }
          RunResult result = test::run_program(run);
          std::string errors = test::read_file(run.error_file);
          Ending ending = Ending::other;
          if (result.status == 0 && result.output == rebuild_output) {
            ending = Ending::rebuild;
          } else if (result.status == 1 && result.output == refusal_output) {
            ending = Ending::refusal;
          } else if (result.status == 1) {
            const std::string& line = lines[k];
            ending =
                mode == Mode::console
                    ? (result.output == expected("\n  " + line + "\n\n")
                           ? Ending::quote
                           : Ending::other)
                : mode == Mode::page
                    ? (result.output.find(expected(
                           "\n  " + line + "\n<br>\n")) != std::string::npos
                           ? Ending::quote
                           : Ending::other)
                    : (result.output == fresh_answers[k].output
                           ? Ending::quote
                           : Ending::other);
          }
          EXPECT_NE(ending, Ending::other) << result.output;
          if (refused) {
            // Nothing to rebuild with: the console says so each time, a
            // CGI run answers from the file and logs why.
            EXPECT_EQ(ending,
                      mode == Mode::console ? Ending::refusal : Ending::quote);
            EXPECT_EQ(errors, mode == Mode::console ? "" : log_line);
          } else {
            // One rebuild at most, by the first run that sees the index
            // stale; the API's is silent. A copy that kept its time and its
            // size is seen only at a quote that moved.
            EXPECT_EQ(errors, "");
            if (mode == Mode::api) {
              EXPECT_EQ(ending, Ending::quote);
            } else if (rebuilds == 0 && k == 0 &&
                       (place == Place::writable || size_differs)) {
              EXPECT_EQ(ending, Ending::rebuild);
            }
            if (ending == Ending::rebuild && ++rebuilds == 1) {
              --k;  // asked again: the quote itself now
            }
          }
        }
        EXPECT_LE(rebuilds, 1);
        if (place == Place::read_only_mount) {
          mounts.undo(at.dir.path());
        }
        // Nothing was left behind in the directory: no temporary index.
        EXPECT_EQ(test::list_directory(at.dir.path()).size(),
                  mode == Mode::console ? 3u : 4u);
      }
    }
  }
}

}  // namespace
