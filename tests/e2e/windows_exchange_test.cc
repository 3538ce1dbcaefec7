// The Windows program beside the Linux one: both build the same index bytes
// from a quote file and each uses the other's index; and a rebuild under
// Wine's relay trace makes its system calls in a safe order. They run when
// the end-to-end tests run against the Windows program under Wine (the
// win32 and win64 test presets); in a Linux run they are skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

constexpr char windows_only[] =
    "the Windows program under Wine: the win32 and win64 test presets";

// Runs the Linux program, copied into `dir`, there with an empty
// environment: the program the Windows one is compared with.
RunResult run_linux_program(const std::string& dir,
                            const std::vector<std::string>& args) {
  std::string program = dir + "/dictorn";
  if (!test::path_exists(program)) {
    test::write_file(program, test::read_file(DICTORN_BINARY));
    chmod(program.c_str(), 0755);
  }
  std::vector<char*> argv = {program.data()};
  std::vector<std::string> words = args;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};
  return test::run_in_child([&] {
    if (chdir(dir.c_str()) == 0) {
      execve(argv[0], argv.data(), no_environment);
    }
    _exit(127);
  });
}

// Quote files that exercise the text rules: CR LF and lone CRs, an empty
// line, a 0x1A that ends reading early, a last line without a line feed.
struct QuoteFile {
  const char* name;
  std::string bytes;
};

const QuoteFile exchange_files[] = {
    {"marked",
     "Look before you leap.\r\nA lone\rCR stays ` Someone\n\n"
     "`  set as it stands ^ kept\r\nLast one read.\x1a"
     "Past the end mark.\n"},
    {"plain", "One.\nTwo ` Old proverb\r\nThree^split\r\r\nNo final line feed"},
};

TEST(WindowsProgram, SharesTheIndexWithTheLinuxProgram) {
  if (!test::windows_program()) {
    GTEST_SKIP() << windows_only;
  }
  for (const QuoteFile& file : exchange_files) {
    SCOPED_TRACE(file.name);
    test::TempDir dir;
    for (const char* side :
         {"linux", "windows", "linux-uses", "windows-uses"}) {
      test::make_directory(dir.file(side));
      test::write_file(dir.file(side) + "/dictorn.txt", file.bytes);
    }
    EXPECT_EQ(run_linux_program(dir.file("linux"), {}).status, 0);
    EXPECT_EQ(test::run_program(dir.file("windows"), {}).status, 0);
    std::string linux_index = test::read_file(dir.file("linux/dictorn.ndx"));
    std::string windows_index =
        test::read_file(dir.file("windows/dictorn.ndx"));
    ASSERT_EQ(windows_index, linux_index) << "the two indexes differ";
    ASSERT_GE(linux_index.size(), 4u);

    // Each program is given the other's index and shows every quote in it
    // as the other would.
    test::write_file(dir.file("linux-uses/dictorn.ndx"), windows_index);
    test::write_file(dir.file("windows-uses/dictorn.ndx"), linux_index);
    uint32_t count = 0;
    memcpy(&count, linux_index.data(), sizeof count);  // little-endian here
    EXPECT_GT(count, 1u);
    for (uint32_t quote = 0; quote < count; ++quote) {
      SCOPED_TRACE(testing::Message() << "quote " << quote);
      std::vector<std::string> args = {std::to_string(quote)};
      RunResult on_linux = run_linux_program(dir.file("linux-uses"), args);
      RunResult on_windows = test::run_program(dir.file("windows-uses"), args);
      EXPECT_EQ(on_linux.status, 1);
      EXPECT_EQ(on_windows.status, 1);
      EXPECT_EQ(on_windows.output, expected(on_linux.output));
    }
    // Neither rebuilt what it was given.
    EXPECT_EQ(test::read_file(dir.file("linux-uses/dictorn.ndx")),
              windows_index);
    EXPECT_EQ(test::read_file(dir.file("windows-uses/dictorn.ndx")),
              linux_index);
  }
}

// The lines of a relay trace, numbered from 0.
std::vector<std::string> trace_lines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The first line at or after `from` that holds `call` and matches
// `pattern` (tried only on lines that hold `call`: a trace has many lines),
// or lines.size().
size_t find_call(const std::vector<std::string>& lines, size_t from,
                 const std::string& call, const std::regex& pattern,
                 std::smatch* match = nullptr) {
  std::smatch unused;
  for (size_t at = from; at < lines.size(); ++at) {
    if (lines[at].find(call) != std::string::npos &&
        std::regex_search(lines[at], match ? *match : unused, pattern)) {
      return at;
    }
  }
  return lines.size();
}

// A rebuild traced through Wine's relay log of its calls into KERNEL32: the
// console control handler is in place before the temporary index exists;
// the temporary index, named by 16 hex digits, is created with CREATE_NEW
// (never over what stands at the name); and it is flushed to storage
// before it is renamed over the index.
TEST(WindowsProgram, RebuildCallsInASafeOrder) {
  if (!test::windows_program()) {
    GTEST_SKIP() << windows_only;
  }
  test::TempDir dir;
  test::TempDir log_dir;
  test::write_file(dir.file("dictorn.txt"), "One.\nTwo.\n");
  std::string log = log_dir.file("relay.log");
  int trace_fd =
      open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(trace_fd, 0) << strerror(errno);
  test::ProgramRun run;
  run.program_dir = dir.path();
  run.env = {"WINEDEBUG=+relay"};
  run.prepare = [trace_fd] { return dup2(trace_fd, 2) == 2; };
  RunResult result = test::run_program(run);
  close(trace_fd);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(test::read_file(dir.file("dictorn.ndx")), "");

  std::vector<std::string> lines = trace_lines(test::read_file(log));
  std::smatch created;
  size_t create_at =
      find_call(lines, 0, "Call KERNEL32.CreateFile",
                std::regex("Call KERNEL32\\.CreateFile[AW]\\(.*dictorn\\.ndx\\."
                           "[0-9a-f]{16}\\.tmp\",[0-9a-f]+,[0-9a-f]+,[0-9a-f]+,"
                           "([0-9a-f]+),"),
                &created);
  ASSERT_LT(create_at, lines.size())
      << "no CreateFile of a temporary index named by 16 hex digits";
  EXPECT_EQ(strtoul(created[1].str().c_str(), nullptr, 16) & 0xffffffffu, 1u)
      << "the temporary index is not created with CREATE_NEW: "
      << lines[create_at];

  std::smatch returned;
  size_t return_at = find_call(
      lines, create_at, "Ret  KERNEL32.CreateFile",
      std::regex("Ret  KERNEL32\\.CreateFile[AW]\\(.*retval=([0-9a-f]+)"),
      &returned);
  ASSERT_LT(return_at, lines.size()) << "CreateFile does not return";
  std::string handle = returned[1].str();
  handle = handle.substr(handle.size() > 8 ? handle.size() - 8 : 0);
  handle.erase(0, handle.find_first_not_of('0'));
  size_t flush_at = find_call(
      lines, create_at, "Call KERNEL32.FlushFileBuffers",
      std::regex("Call KERNEL32\\.FlushFileBuffers\\(0*" + handle + "\\)"));
  size_t rename_at = find_call(
      lines, create_at, "Call KERNEL32.",
      std::regex(
          "Call KERNEL32\\.(MoveFileExW|SetFileInformationByHandle)\\("));
  EXPECT_LT(rename_at, lines.size()) << "no rename of the temporary index";
  EXPECT_LT(flush_at, rename_at)
      << "the temporary index is not flushed before the rename";
  EXPECT_LT(find_call(lines, 0, "Call KERNEL32.SetConsoleCtrlHandler",
                      std::regex("Call KERNEL32\\.SetConsoleCtrlHandler\\(")),
            create_at)
      << "no console control handler before the temporary index is created";
}

}  // namespace
