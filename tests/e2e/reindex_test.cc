// The reindex script, run as the shipped unit runs it: as root, with an
// empty environment, installed beside the program. It has the program
// bring the index up to date and nothing else: it refuses directories and
// quote files that others may change, never runs a program from the
// directory, and writes nothing through what stands there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Names = std::vector<std::string>;

// The script in the source tree, beside the sample quotes' folder.
std::string script_source() {
  std::string sample = DICTORN_SAMPLE;
  std::string root = sample.substr(0, sample.rfind('/'));
  return root.substr(0, root.rfind('/')) + "/share/dictorn-reindex";
}

struct Outcome {
  int status = -1;
  std::string messages;  // standard output and error
};

// A site and the installed script, in a directory of root's that only root
// may change.
struct Site {
  test::TempDir top;
  std::string bin = top.file("bin");
  std::string site = top.file("site");
  Site() {
    EXPECT_EQ(chmod(top.path().c_str(), 0755), 0);
    test::make_directory(bin);
    test::make_directory(site);
    EXPECT_EQ(chmod(site.c_str(), 0755), 0);
    std::string program = test::install_program(bin);
    if (program != bin + "/dictorn") {
      EXPECT_EQ(rename(program.c_str(), (bin + "/dictorn").c_str()), 0);
    }
    test::write_file(bin + "/dictorn-reindex",
                     test::read_file(script_source()));
    EXPECT_EQ(chmod((bin + "/dictorn-reindex").c_str(), 0755), 0);
    test::write_file(quote(), "one\ntwo three\n");
  }
  std::string quote() const { return site + "/dictorn.txt"; }
  std::string index() const { return site + "/dictorn.ndx"; }

  Outcome reindex(const std::string& directory) const {
    std::string output = top.file("messages");
    std::string command = "env -i " + bin + "/dictorn-reindex " + directory +
                          " >" + output + " 2>&1 </dev/null";
    int status = system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.messages = test::read_file(output);
    unlink(output.c_str());
    return outcome;
  }
  Outcome reindex() const { return reindex(site); }

  // What the program shows as quote k in the site.
  std::string shown(int k) const {
    test::ProgramRun run;
    run.program_dir = bin;
    run.work_dir = site;
    run.args = {std::to_string(k)};
    return test::run_program(run).output;
  }
};

bool skip_unless_root_on_posix() {
  return test::windows_program() || geteuid() != 0;
}
constexpr char root_on_posix[] =
    "the script and its checks of owners and modes are POSIX's, run as root";

TEST(Reindex, KeepsTheIndexCurrentAndSaysNothing) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  Site at;
  Outcome first = at.reindex();
  EXPECT_EQ(first.status, 0) << first.messages;
  EXPECT_EQ(first.messages, "");
  EXPECT_EQ(at.shown(1), "\n  two three\n\n");
  struct stat built;
  ASSERT_EQ(stat(at.index().c_str(), &built), 0);

  // Current: nothing is rebuilt.
  Outcome again = at.reindex();
  EXPECT_EQ(again.status, 0) << again.messages;
  struct stat kept;
  ASSERT_EQ(stat(at.index().c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, built.st_ino);

  // A line break moved, the size kept.
  test::write_file(at.quote(), "one two\nthree\n");
  if (test::modified_ns(at.quote()) <= test::modified_ns(at.index())) {
    test::set_modified_ns(at.quote(), test::modified_ns(at.index()) + 1000000);
  }
  Outcome edited = at.reindex();
  EXPECT_EQ(edited.status, 0) << edited.messages;
  EXPECT_EQ(edited.messages, "");
  EXPECT_EQ(at.shown(1), "\n  three\n\n");
  EXPECT_EQ(test::list_directory(at.site),
            (Names{"dictorn.ndx", "dictorn.txt"}));
}

// Run as root for a directory another user owns, it works as that user.
TEST(Reindex, WorksAsTheDirectorysOwner) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  Site at;
  ASSERT_EQ(
      chown(at.site.c_str(), test::unprivileged_id, test::unprivileged_id), 0);
  ASSERT_EQ(
      chown(at.quote().c_str(), test::unprivileged_id, test::unprivileged_id),
      0);
  Outcome outcome = at.reindex();
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  struct stat index;
  ASSERT_EQ(stat(at.index().c_str(), &index), 0);
  EXPECT_EQ(index.st_uid, test::unprivileged_id);
}

// What another user could change is refused before the program runs.
TEST(Reindex, RefusesWhatOthersCanChange) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  struct Case {
    const char* name;
    std::function<void(const Site&)> arrange;
    bool refused;
  };
  auto mode = [](const std::string& path, mode_t bits) {
    ASSERT_EQ(chmod(path.c_str(), bits), 0) << path;
  };
  auto owned_by_nobody = [](const std::string& path) {
    ASSERT_EQ(chown(path.c_str(), test::unprivileged_id, test::unprivileged_id),
              0);
  };
  const Case cases[] = {
      {"the directory writable by its group",
       [&](const Site& at) { mode(at.site, 0775); }, true},
      {"the directory writable by all",
       [&](const Site& at) { mode(at.site, 0777); }, true},
      {"the directory sticky and writable by all, owned by root",
       [&](const Site& at) { mode(at.site, 01777); }, false},
      {"a directory above writable by all",
       [&](const Site& at) { mode(at.top.path(), 0777); }, true},
      {"a directory above sticky and writable by all, owned by root",
       [&](const Site& at) { mode(at.top.path(), 01777); }, false},
      {"the quote file writable by all",
       [&](const Site& at) { mode(at.quote(), 0666); }, true},
      {"the quote file another user's",
       [&](const Site& at) { owned_by_nobody(at.quote()); }, true},
      {"a link to another user's quote file",
       [&](const Site& at) {
         std::string elsewhere = at.top.file("theirs.txt");
         ASSERT_EQ(rename(at.quote().c_str(), elsewhere.c_str()), 0);
         owned_by_nobody(elsewhere);
         ASSERT_EQ(symlink(elsewhere.c_str(), at.quote().c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site at;
    c.arrange(at);
    Outcome outcome = at.reindex();
    if (c.refused) {
      EXPECT_NE(outcome.status, 0);
      EXPECT_NE(outcome.messages.find("dictorn-reindex: "), std::string::npos)
          << outcome.messages;
      EXPECT_NE(outcome.messages.find("may be changed by a user other than "
                                      "root and the owner of " +
                                      at.site),
                std::string::npos)
          << outcome.messages;
      EXPECT_FALSE(test::path_exists(at.index()));
    } else {
      EXPECT_EQ(outcome.status, 0) << outcome.messages;
      EXPECT_EQ(at.shown(0), "\n  one\n\n");
    }
  }
}

// A program planted in the directory is never run, whether the directory
// is trusted or not; links planted at the index's name are written through
// neither.
TEST(Reindex, RunsNothingAndWritesThroughNothingPlanted) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  for (bool writable_by_others : {false, true}) {
    SCOPED_TRACE(writable_by_others ? "a directory others may write"
                                    : "a directory only root may write");
    Site at;
    const std::string marker = at.top.file("ran");
    test::write_file(at.site + "/dictorn", "#!/bin/sh\ntouch " + marker + "\n");
    ASSERT_EQ(chmod((at.site + "/dictorn").c_str(), 0755), 0);
    ASSERT_EQ(chmod(at.site.c_str(), writable_by_others ? 0777 : 0755), 0);
    Outcome outcome = at.reindex();
    EXPECT_EQ(outcome.status != 0, writable_by_others) << outcome.messages;
    EXPECT_FALSE(test::path_exists(marker));
  }
  struct Planted {
    const char* name;
    bool directory;  // a directory, or a link to root's file
  };
  for (Planted planted : {Planted{"a link to root's file", false},
                          Planted{"a directory", true}}) {
    SCOPED_TRACE(std::string(planted.name) + " at dictorn.ndx");
    Site at;
    const std::string secret = at.top.file("secret");
    test::write_file(secret, "root's own\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    if (planted.directory) {
      test::make_directory(at.index());
    } else {
      ASSERT_EQ(symlink(secret.c_str(), at.index().c_str()), 0);
    }
    Outcome outcome = at.reindex();
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(
        outcome.messages.find(at.index() + " is not a regular file; remove it"),
        std::string::npos)
        << outcome.messages;
    EXPECT_EQ(test::read_file(secret), "root's own\n");
    struct stat info;
    ASSERT_EQ(lstat(at.index().c_str(), &info), 0);
    EXPECT_EQ(S_ISDIR(info.st_mode), planted.directory);
    EXPECT_EQ(S_ISLNK(info.st_mode), !planted.directory);
    if (planted.directory) {
      EXPECT_EQ(test::list_directory(at.index()), Names{});
    }
  }
}

}  // namespace
