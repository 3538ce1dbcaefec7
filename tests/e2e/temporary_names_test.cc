// The names under which rebuilds write their new index must not be
// foreseeable: whoever can write the index's directory could otherwise put
// a file or a link at the next name. A name from the process id, the clock
// or a counter passes the format checks of the other tests; here names from
// two runs, and from two attempts within one run, must differ in a good
// part of their 64 bits, as independent random draws do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Two independent 64-bit draws differ in 32 bits on average; in fewer than
// 12 once in 20 million pairs. A process id or a clock reading taken twice
// differs in a few low bits.
constexpr int fewest_differing_bits = 12;

// Runs a shell command with standard output to /dev/null and nothing open
// beyond the standard streams (ctest hands its tests descriptors of its
// own), so that a limit on open files means what it says.
void run_alone(const std::string& command) {
  fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int fd = 3; fd < 1024; ++fd) {
      close(fd);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << command;
}

// The names a run of the program in `dir` tried for its new index, in the
// order it tried them, as strace records its opens. With `descriptors` set,
// the run may hold that many open files: with 5 (standard streams, the
// quote file and the directory the rebuild works in) no new index can be
// created, and the run tries every name it is willing to.
std::vector<uint64_t> tried_names(const test::TempDir& dir, int descriptors) {
  const std::string log = dir.file("trace");
  // The leak checker of a sanitizer build neither works under ptrace nor
  // finds a descriptor for its report.
  const std::string command =
      "cd " + dir.path() +
      " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
      " strace -f -qq -o " +
      log + " -e trace=openat,open " +
      (descriptors > 0 ? "prlimit --nofile=" + std::to_string(descriptors) + " "
                       : std::string()) +
      "./" + test::program_name(test::install_program(dir.path()));
  run_alone(command);
  const std::string trace = test::read_file(log);
  EXPECT_EQ(remove(log.c_str()), 0);
  const std::regex name(R"(dictorn\.ndx\.([0-9a-f]{16})\.tmp")");
  std::vector<uint64_t> names;
  for (std::sregex_iterator it(trace.begin(), trace.end(), name), end;
       it != end; ++it) {
    names.push_back(std::stoull((*it)[1].str(), nullptr, 16));
  }
  return names;
}

void expect_far_apart(const std::vector<uint64_t>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) {
      EXPECT_GE(std::popcount(names[i] ^ names[j]), fewest_differing_bits)
          << std::hex << "names " << names[i] << " and " << names[j];
    }
  }
}

TEST(TemporaryNames, DifferInMostBitsBetweenRunsAndAttempts) {
  if (test::windows_program()) {
    GTEST_SKIP() << "the names are read from strace's record of the Linux "
                    "program's opens";
  }
  if (const char* why = test::strace_missing()) {
    GTEST_SKIP() << why;
  }
  std::vector<uint64_t> all;
  {
    SCOPED_TRACE("two runs that rebuild");
    for (int run = 0; run < 2; ++run) {
      test::TempDir dir;
      test::write_file(dir.file("dictorn.txt"), "one\ntwo\n");
      std::vector<uint64_t> names = tried_names(dir, 0);
      ASSERT_EQ(names.size(), 1u) << "a rebuild that succeeds tries one name";
      EXPECT_TRUE(test::path_exists(dir.file("dictorn.ndx")));
      all.push_back(names[0]);
    }
  }
  {
    SCOPED_TRACE("one run that cannot create any name");
    test::TempDir dir;
    test::write_file(dir.file("dictorn.txt"), "one\ntwo\n");
    std::vector<uint64_t> names = tried_names(dir, 5);
    ASSERT_GE(names.size(), 2u) << "a failed creation is tried again";
    all.insert(all.end(), names.begin(), names.end());
  }
  // The two runs' names, then the attempts of the third run.
  expect_far_apart(all);
}

}  // namespace
