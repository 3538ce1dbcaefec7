// The reindex script, run as the shipped unit runs it: as root, with an
// empty environment, installed beside the program. It has the program
// bring the index up to date and nothing else: it refuses directories and
// quote files that others may change, never runs a program from the
// directory, and writes nothing through what stands there.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// The web server's group (www-data on Debian).
constexpr gid_t web_group = 33;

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
    // The refusal's reason, after the path it names.
    std::string why =
        " may be changed by a user other than root and the "
        "owner of ";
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
       true, " is a symbolic link; put the quote file itself there"},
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
      EXPECT_NE(outcome.messages.find(c.why), std::string::npos)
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

// A quote file that is a link is refused, wherever it leads: here into an
// editor's directory, where the editor puts a link to a file only the web
// server's group may read in place of the file the link first led to.
TEST(Reindex, RefusesALinkIntoAnEditorsDirectory) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  Site at;
  // The web server's secret: readable in itself, in a directory of root's
  // that only its group may enter.
  const std::string app = at.top.file("app");
  test::make_directory(app);
  ASSERT_EQ(chown(app.c_str(), 0, web_group), 0);
  ASSERT_EQ(chmod(app.c_str(), 0750), 0);
  test::write_file(app + "/secret", "password=hunter2\n");
  ASSERT_EQ(chmod((app + "/secret").c_str(), 0644), 0);
  // The editor's directory, and in it a file of root's: the site's quote
  // file is a link to it.
  const std::string editor = at.top.file("editor");
  test::make_directory(editor);
  ASSERT_EQ(chown(editor.c_str(), test::unprivileged_id, test::unprivileged_id),
            0);
  test::write_file(editor + "/quotes.txt", "one\ntwo three\n");
  ASSERT_EQ(unlink(at.quote().c_str()), 0);
  ASSERT_EQ(symlink((editor + "/quotes.txt").c_str(), at.quote().c_str()), 0);
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "the editor's file replaced by a link to the secret"
                         : "the editor's file as it was");
    if (swapped) {
      ASSERT_EQ(unlink((editor + "/quotes.txt").c_str()), 0);
      ASSERT_EQ(
          symlink((app + "/secret").c_str(), (editor + "/quotes.txt").c_str()),
          0);
    }
    Outcome outcome = at.reindex();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.messages,
              "dictorn-reindex: " + at.quote() +
                  " is a symbolic link; put the quote file itself there\n");
    EXPECT_FALSE(test::path_exists(at.index()));
  }
}

// The owner of the directory exchanges the index, again and again, with a
// link to a file only root may read, or with a FIFO that the owner holds
// open for writing: the script never opens the link's target as root and
// never waits on the FIFO.
TEST(Reindex, NeverOpensWhatTheOwnerSwapsInAtTheIndex) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to root's file");
    Site at;
    ASSERT_EQ(at.reindex().status, 0);
    const std::string secret = at.top.file("secret");
    test::write_file(secret, "root's own\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string other = at.site + "/other";
    if (fifo) {
      ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(symlink(secret.c_str(), other.c_str()), 0);
    }
    for (const std::string& path : {at.site, at.quote(), at.index(), other}) {
      ASSERT_EQ(
          lchown(path.c_str(), test::unprivileged_id, test::unprivileged_id),
          0);
    }
    // Every open of the secret, by anyone, is seen.
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN), 0);
    // The owner: holds the FIFO's other end, and exchanges the names.
    pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(test::unprivileged_id) != 0 ||
          setuid(test::unprivileged_id) != 0) {
        _exit(2);
      }
      alarm(30);
      if (fifo) {
        open(other.c_str(), O_RDWR | O_NONBLOCK);
      }
      for (;;) {
        syscall(SYS_renameat2, AT_FDCWD, at.index().c_str(), AT_FDCWD,
                other.c_str(), RENAME_EXCHANGE);
      }
    }
    // The quote file edited in place again and again, so that each run
    // checks the index twice.
    int runs = 0;
    for (test::Tries tries(3); tries.go_on();) {
      test::set_modified_ns(at.quote(), test::modified_ns(at.quote()) + 1000);
      std::string output = at.top.file("messages");
      std::string command = "env -i timeout -s KILL 20 " + at.bin +
                            "/dictorn-reindex " + at.site + " >" + output +
                            " 2>&1 </dev/null";
      int status = system(command.c_str());
      ++runs;
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1)
          << "run " << runs << " ended with " << status << ":\n"
          << test::read_file(output);
    }
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    inotify_event events[16];
    EXPECT_LT(read(watch, events, sizeof events), 0)
        << "the secret was opened, in " << runs << " runs";
    close(watch);
    printf("%d runs\n", runs);
  }
}

// A user of its own, for the test's life, whose primary group is nobody's
// and who is a member of a group of its own besides.
struct MemberUser {
  std::string name = "dictorn-u" + std::to_string(getpid());
  std::string group_name = "dictorn-g" + std::to_string(getpid());
  uid_t id = 0;
  gid_t group_id = 0;
  MemberUser() {
    EXPECT_EQ(system(("groupadd " + group_name).c_str()), 0);
    EXPECT_EQ(system(("useradd -M -N -g nogroup -G " + group_name +
                      " -s /usr/sbin/nologin " + name)
                         .c_str()),
              0);
    if (const passwd* user = getpwnam(name.c_str())) {
      id = user->pw_uid;
    }
    if (const struct group* entry = getgrnam(group_name.c_str())) {
      group_id = entry->gr_gid;
    }
  }
  ~MemberUser() {
    EXPECT_EQ(system(("userdel " + name).c_str()), 0);
    EXPECT_EQ(system(("groupdel " + group_name).c_str()), 0);
  }
};

// Run as root for a directory another user was given with a plain "chown
// user dir", the program runs as that user, with the user's own groups
// (the primary group and the others the user database lists), never as a
// member of the directory's group (root's).
TEST(Reindex, WorksAsTheOwnersUserAndGroups) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  MemberUser member;
  ASSERT_NE(member.id, 0u);
  ASSERT_NE(member.group_id, 0u);
  struct Case {
    const char* name;
    uid_t owner;
    gid_t quote_group;  // of a quote file of mode 0640, root's
    bool built;
  };
  const Case cases[] = {
      {"a quote file only root's group may read", test::unprivileged_id, 0,
       false},
      {"a quote file the owner's primary group may read", test::unprivileged_id,
       test::unprivileged_id, true},
      {"a quote file another group of the owner's may read", member.id,
       member.group_id, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site at;
    ASSERT_EQ(chown(at.site.c_str(), c.owner, 0), 0);
    ASSERT_EQ(chown(at.quote().c_str(), 0, c.quote_group), 0);
    ASSERT_EQ(chmod(at.quote().c_str(), 0640), 0);
    Outcome outcome = at.reindex();
    struct stat index;
    if (c.built) {
      EXPECT_EQ(outcome.status, 0) << outcome.messages;
      ASSERT_EQ(stat(at.index().c_str(), &index), 0);
      EXPECT_EQ(index.st_uid, c.owner);
      EXPECT_EQ(index.st_gid, c.quote_group);
      EXPECT_EQ(index.st_mode & 07777, 0640u);
    } else {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_NE(outcome.messages.find("cannot open " + at.quote()),
                std::string::npos)
          << outcome.messages;
      EXPECT_FALSE(test::path_exists(at.index()));
    }
  }
}

// What the program writes reaches the script's standard error as plain
// lines: a head template's escape sequences (a terminal title, a cleared
// screen, a line that seems to end the output) are not passed on raw.
TEST(Reindex, WritesTheProgramsOutputAsPlainLines) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  Site at;
  test::write_file(at.site + "/dictorn32head.htm",
                   "\x1b]0;all fine\x07\x1b[2J\x1b[H\rdictorn-reindex: index "
                   "current\x9b"
                   "31m\n");
  test::write_file(at.quote(), "one\n" + std::string(20000, 'x') + "\n");
  Outcome outcome = at.reindex();
  EXPECT_EQ(outcome.status, 1);
  for (char byte : outcome.messages) {
    unsigned char c = static_cast<unsigned char>(byte);
    EXPECT_TRUE(c == '\n' ||
                (c >= 0x20 && c != 0x7f && (c < 0x80 || c >= 0xa0)))
        << "byte " << static_cast<int>(c) << " in:\n"
        << outcome.messages;
  }
  EXPECT_NE(outcome.messages.find("dictorn-reindex: no index built for " +
                                  at.quote() + ":\n"),
            std::string::npos)
      << outcome.messages;
  EXPECT_NE(outcome.messages.find(" too long in " + at.quote() +
                                  " (limit 16381 characters)\n"),
            std::string::npos)
      << outcome.messages;
  EXPECT_FALSE(test::path_exists(at.index()));
}

// In a sticky directory of root's, where anyone may add a file, an index
// another user put there is refused, never passed as current, however well
// it claims to fit the quote file.
TEST(Reindex, RefusesAnIndexPlantedInAStickyDirectory) {
  if (skip_unless_root_on_posix()) {
    GTEST_SKIP() << root_on_posix;
  }
  Site at;
  ASSERT_EQ(chmod(at.site.c_str(), 01777), 0);
  // The quote file's size and a count of 2, with offsets into the middle
  // of its lines, and a time later than the quote file's.
  test::write_file(at.index(), test::index_bytes({2, 14, 1, 6, 14}));
  test::set_modified_ns(at.index(), test::modified_ns(at.quote()) + 1000000000);
  ASSERT_EQ(
      chown(at.index().c_str(), test::unprivileged_id, test::unprivileged_id),
      0);
  Outcome outcome = at.reindex();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.messages,
            "dictorn-reindex: " + at.index() +
                " may be changed by a user other than root and the owner of " +
                at.site + "; remove it\n");
  struct stat index;
  ASSERT_EQ(stat(at.index().c_str(), &index), 0);
  EXPECT_EQ(index.st_uid, test::unprivileged_id);
  // Removed, the index root's run builds serves.
  ASSERT_EQ(unlink(at.index().c_str()), 0);
  outcome = at.reindex();
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(at.shown(1), "\n  two three\n\n");
}

}  // namespace
