/*
 * Helpers for the program's tests: temporary directories and files, captured standard output, and
 * runs of code or of the installed program in a child process, plus builders for expected texts. A
 * program run goes through command_for, which puts the DICTORN_TEST_LAUNCHER words before a copy
 * of the binary installed in the run's directory and adds the DICTORN_TEST_PASS_ENV variables the
 * test did not set. spawn then forks and executes that command with /dev/null as its input.
 * run_program waits and collects output from an unnamed file, or from a pipe whose reader is
 * closed; start_program and finish_program split that wait so a test can act while the program
 * runs. The settings DICTORN_TEST_WINE_PATHS and DICTORN_TEST_CRLF change the expected paths and
 * line ends.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "run/output.h"
#include "run/state.h"
#include "store/quote_index.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// A run that takes longer than this is hung.
constexpr unsigned run_time_limit_seconds = 60;

// TMPDIR when it is set and non-empty, otherwise /tmp.
std::string temp_root() {
  const char* root = getenv("TMPDIR");
  return root && root[0] ? root : "/tmp";
}

// An unnamed file in the temporary directory: the descriptor stays valid
// after the name is gone.
int anonymous_file() {
  std::string name = temp_root() + "/dictorn-out-XXXXXX";
  // mkstemp replaces the six X's in place; unlinking right away means the file disappears once its
  // last descriptor closes.
  int fd = mkstemp(name.data());
  if (fd < 0) {
    ADD_FAILURE() << "mkstemp: " << strerror(errno);
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

// Everything in a file from its start, or what is left in a pipe.
std::string read_all(int fd) {
  std::string bytes;
  char chunk[65536];
  // Seeks to the start so bytes written through this descriptor by a child or a body are read from
  // byte 0.
  lseek(fd, 0, SEEK_SET);  // fails on a pipe, which is read from where it is
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    // Only EINTR is retried; end of file or any other error stops and keeps what was read.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

// The child's exit code goes in status, or the killing signal in signal. An output_fd of -1 reads
// nothing; finish_program reads its pipe itself.
RunResult wait_for(pid_t child, int output_fd) {
  RunResult result;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (output_fd >= 0) {
    result.output = read_all(output_fd);
    close(output_fd);
  }
  return result;
}

std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> words;
  // A null text, as from an unset variable, gives no words.
  if (!text) {
    return words;
  }
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// A launcher named without a directory is looked up in the test's PATH,
// since the program's own environment may hold none.
std::string find_executable(const std::string& name) {
  // With PATH "/usr/bin::/bin" and name "x", this tries /usr/bin/x, then ./x for the empty entry,
  // then /bin/x. If none is executable, the bare name comes back unchanged.
  if (name.find('/') != std::string::npos) {
    return name;
  }
  const char* search = getenv("PATH");
  std::string path_list = search ? search : "";
  size_t start = 0;
  for (;;) {
    size_t colon = path_list.find(':', start);
    std::string directory = path_list.substr(
        start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) {
      return name;
    }
    start = colon + 1;
  }
}

std::string program_binary() {
  const char* chosen = getenv("DICTORN_TEST_BINARY");
  // DICTORN_TEST_BINARY wins over the built-in DICTORN_BINARY only when it is non-empty.
  return chosen && chosen[0] ? chosen : DICTORN_BINARY;
}

bool setting_on(const char* name) {
  const char* value = getenv(name);
  // Only the exact value "1" turns a setting on; "true" or "yes" do not.
  return value && strcmp(value, "1") == 0;
}

}  // namespace

TempDir::TempDir() {
  std::string name = temp_root() + "/dictorn-test-XXXXXX";
  if (!mkdtemp(name.data())) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
  path_ = fs::canonical(name).string();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ignored;
    // Errors are ignored so cleanup never fails a test.
    fs::remove_all(path_, ignored);
  }
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  // A fatal assertion here returns from this helper only, and the caller goes on.
  ASSERT_NE(file, nullptr) << path << ": " << strerror(errno);
  size_t put = fwrite(bytes.data(), 1, bytes.size(), file);
  // fclose is checked apart from fwrite because buffered bytes can fail to write at close. Both
  // checks come after closing, so the file is closed on every path.
  bool closed = fclose(file) == 0;
  ASSERT_EQ(put, bytes.size()) << path;
  ASSERT_TRUE(closed) << path;
}

std::string read_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    ADD_FAILURE() << path << ": " << strerror(errno);
    return "";
  }
  std::string bytes = read_all(fd);
  close(fd);
  return bytes;
}

bool path_exists(const std::string& path) {
  struct stat info;
  // lstat counts a dangling symbolic link as existing.
  return lstat(path.c_str(), &info) == 0;
}

void make_directory(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

std::vector<std::string> list_directory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so results do not depend on the filesystem's order.
  std::sort(names.begin(), names.end());
  return names;
}

void make_files(const std::string& root,
                const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) {
    std::string path = root + "/" + name;
    // A name ending in "/" makes just that directory; "a/b/c.txt" first makes root/a/b, then
    // writes the file.
    if (name.back() == '/') {
      make_directory(path);
      continue;
    }
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      make_directory(root + "/" + name.substr(0, slash));
    }
    write_file(path, bytes);
  }
}

int64_t modified_ns(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 +
         info.st_mtim.tv_nsec;
}

void set_modified_ns(const std::string& path, int64_t ns) {
  struct timespec times[2] = {};
  // Splits nanoseconds into seconds and the rest: 1500000000 becomes 1 s and 500000000 ns.
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string make_deep_directory(const std::string& base, size_t length) {
  std::string directory = base;
  EXPECT_LT(base.size() + 1, length);
  // Components of at most 100 'q's until the path is exactly `length` long. With base size 10 and
  // length 215: 100 q's (111), 100 more (212), then 2 (215). With 102 left, a 100-q part would
  // leave only 1, a bare slash, so 99 is used and the last part gets 1 q.
  while (directory.size() < length) {
    size_t left = length - directory.size();  // the slash included
    size_t part = left - 1;
    if (part > 100) {
      // Never leave a lone slash for the last component.
      part = left - 101 == 1 ? 99 : 100;
    }
    directory += "/" + std::string(part, 'q');
  }
  make_directory(directory);
  return directory;
}

void make_sparse_file(const std::string& path, int64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // ftruncate sets the size without writing data.
  int truncated = ftruncate(fd, static_cast<off_t>(size));
  close(fd);
  ASSERT_EQ(truncated, 0) << path << ": " << strerror(errno);
}

std::string index_bytes(const std::vector<int32_t>& fields) {
  std::string bytes;
  for (int32_t field : fields) {
    // Each field becomes four little-endian bytes: 258 gives 02 01 00 00 and -1 gives FF FF FF FF.
    uint32_t bits = static_cast<uint32_t>(field);
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
  }
  return bytes;
}

std::string capture_stdout(const std::function<void()>& body) {
  // Both stdio and the put_flush buffer are flushed before fd 1 is swapped, so earlier output
  // stays out of the capture, and again before fd 1 is restored so the body's output lands in it.
  fflush(stdout);
  put_flush();
  int output = anonymous_file();
  int saved = dup(1);
  if (output < 0 || saved < 0) {
    ADD_FAILURE() << "cannot redirect standard output";
    return "";
  }
  dup2(output, 1);
  body();
  put_flush();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string bytes = read_all(output);
  close(output);
  return bytes;
}

RunResult run_in_child(const std::function<void()>& body) {
  fflush(stdout);
  fflush(stderr);
  int output = anonymous_file();
  if (output < 0) {
    return RunResult{};
  }
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    close(output);
    return RunResult{};
  }
  if (child == 0) {
    dup2(output, 1);
    close(output);
    // A body that hangs is killed by SIGALRM after 60 seconds, which shows in the result's signal.
    alarm(run_time_limit_seconds);
    body();
    put_flush();
    fflush(stdout);
    // _exit skips the test process's destructors and atexit handlers inside the child; the exit
    // code is returned_status.
    _exit(returned_status);
  }
  return wait_for(child, output);
}

void reset_program_state() {
  put_flush();
  reset_state();
}

void use_quote_file(const TempDir& dir, const std::string& bytes) {
  // The quote file is always dictorn.txt in `dir`. Its path must fit quote_path, and the index
  // path is derived from it before the file is opened.
  std::string path = dir.file("dictorn.txt");
  write_file(path, bytes);
  ASSERT_LT(path.size(), sizeof quote_path);
  snprintf(quote_path, sizeof quote_path, "%s", path.c_str());
  ASSERT_TRUE(index_path_for(quote_path, index_path));
  ASSERT_TRUE(text_open(quote_file, quote_path));
}

void reopen_quote_file() {
  text_close(quote_file);
  ASSERT_TRUE(text_open(quote_file, quote_path));
}

bool windows_program() { return setting_on("DICTORN_TEST_WINE_PATHS"); }

std::string shown_path(const std::string& path) {
  if (!setting_on("DICTORN_TEST_WINE_PATHS")) {
    return path;
  }
  // Under that setting, /tmp/x is expected as Z:\tmp\x.
  std::string shown = "Z:" + path;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string quote_id(const std::string& line) {
  // FNV-1a over the line's bytes, computed here apart from the program's fnv1a, as 16 lowercase
  // hex digits; the empty line gives cbf29ce484222325.
  uint64_t hash = 14695981039346656037u;
  for (char c : line) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  char digits[17];
  snprintf(digits, sizeof digits, "%016llx",
           static_cast<unsigned long long>(hash));
  return digits;
}

std::string date_of(int64_t day) {
  // Days since 1970 in UTC: day 0 is 1970-01-01 and day 1 is 1970-01-02.
  time_t at = static_cast<time_t>(day * 86400);
  struct tm parts;
  gmtime_r(&at, &parts);
  char text[16];
  strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

std::string masked_tags(const std::string& output,
                        std::vector<std::string>* tags) {
  std::string masked = output;
  const std::string name = "\nETag: \"";
  for (size_t at = masked.find(name); at != std::string::npos;
       at = masked.find(name, at + 1)) {
    size_t start = at + name.size();
    std::string tag = masked.substr(start, 17);
    // Only a value of exactly 16 lowercase hex digits followed by a closing quote is masked,
    // becoming ETag: "?"; any other tag is left as it is.
    bool hex = tag.size() == 17 && tag[16] == '"' &&
               tag.find_first_not_of("0123456789abcdef") == 16;
    if (!hex) {
      continue;
    }
    if (tags) {
      tags->push_back(tag.substr(0, 16));
    }
    masked.replace(start, 16, "?");
  }
  return masked;
}

std::string expected(const std::string& bytes) {
  if (!setting_on("DICTORN_TEST_CRLF")) {
    return bytes;
  }
  std::string translated;
  for (char c : bytes) {
    // Each \n becomes \r\n, so input that already holds \r\n would give \r\r\n.
    if (c == '\n') {
      translated.push_back('\r');
    }
    translated.push_back(c);
  }
  return translated;
}

std::string rebuilt(const std::string& shown_index, int passes) {
  // With 2 passes this ends "\rline 1\rline 2".
  return "\nre-building index file " + shown_index + "\n" +
         progress_text(passes);
}

testing::AssertionResult same_bytes(const std::string& actual,
                                    const std::string& wanted) {
  if (actual == wanted) {
    return testing::AssertionSuccess();
  }
  size_t first = 0;
  while (first < actual.size() && first < wanted.size() &&
         actual[first] == wanted[first]) {
    ++first;
  }
  // Some bytes of context before the difference and more after it.
  size_t from = first > 40 ? first - 40 : 0;
  return testing::AssertionFailure()
         << "first difference at byte " << first << "; got " << actual.size()
         << " bytes, want " << wanted.size() << "\n   got from byte " << from
         << ": " << testing::PrintToString(actual.substr(from, 120))
         << "\n  want from byte " << from << ": "
         << testing::PrintToString(wanted.substr(from, 120));
}

std::string progress_text(int passes) {
  std::string text;
  for (int i = 1; i <= passes; ++i) {
    text += "\rline " + std::to_string(i);
  }
  return text;
}

std::string usage_text() {
  return "\nDICTORN32, k.w.p.'s signature generator tool\n"
         "\nUsage: dictorn [n]\n\t\twhere n is optional dictorn number"
         "\n\treads dictorns from DICTORN.TXT, one per line"
         "\n\tgenerates DICTORN.NDX"
         "\n\tsequence <space>`<space> changes justification to right"
         "\n\t\tand prints hyphen for authorship"
         "\n\tif line begins with ` it is preformated"
         "\n\t^ translates to CRLF (unless preceded by `)";
}

std::string install_program(const std::string& dir) {
  std::string source = program_binary();
  std::string target = dir + "/" + fs::path(source).filename().string();
  // The binary is copied once per directory and an existing copy is reused; chmod makes the copy
  // executable whatever the source's mode.
  if (!path_exists(target)) {
    std::error_code error;
    fs::copy_file(source, target, error);
    if (error) {
      ADD_FAILURE() << "copy " << source << ": " << error.message();
    }
    chmod(target.c_str(), 0755);
  }
  return target;
}

RunResult run_program(const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env) {
  ProgramRun run;
  run.program_dir = dir;
  run.args = args;
  run.env = env;
  return run_program(run);
}

std::string program_name(const std::string& installed) {
  // With no slash, rfind's npos plus one wraps to 0 and the whole string is returned.
  return installed.substr(installed.rfind('/') + 1);
}

std::vector<std::string> launcher_words() {
  std::vector<std::string> words = split_words(getenv("DICTORN_TEST_LAUNCHER"));
  if (!words.empty()) {
    // Only the first launcher word is resolved through PATH; the rest are its arguments.
    words[0] = find_executable(words[0]);
  }
  return words;
}

std::vector<std::string> passed_environment() {
  std::vector<std::string> passed;
  for (const std::string& name : split_words(getenv("DICTORN_TEST_PASS_ENV"))) {
    const char* value = getenv(name.c_str());
    // Listed names that are unset are skipped.
    if (value) {
      passed.push_back(name + "=" + value);
    }
  }
  return passed;
}

namespace {

// What one run of the program executes, and where.
struct Command {
  std::vector<std::string> words;        // the launcher's, then the program's
  // Nothing is inherited: the child sees only these entries.
  std::vector<std::string> environment;  // exactly the program's
  std::string work_dir;
  // 0 sets no alarm in the child.
  unsigned time_limit_seconds = 0;
};

Command command_for(const ProgramRun& run) {
  Command command;
  command.words = launcher_words();
  command.words.push_back(install_program(run.program_dir));
  command.words.insert(command.words.end(), run.args.begin(), run.args.end());

  command.environment = run.env;
  for (const std::string& passed : passed_environment()) {
    // The name keeps its "=" so that HOME matches "HOME=..." but not "HOMEDIR=...". A variable the
    // test set wins over the passed one.
    std::string name = passed.substr(0, passed.find('=') + 1);
    bool set_by_test =
        std::any_of(command.environment.begin(), command.environment.end(),
                    [&](const std::string& e) {
                      return e.compare(0, name.size(), name) == 0;
                    });
    if (!set_by_test) {
      command.environment.push_back(passed);
    }
  }
  command.work_dir = run.work_dir.empty() ? run.program_dir : run.work_dir;
  command.time_limit_seconds = run.time_limit_seconds;
  return command;
}

// Starts `command` in a child with `output` as its standard output and
// /dev/null as its input; `unused` (unless -1) is closed in the child.
// Returns the child's pid, or -1.
pid_t spawn(Command& command, const std::function<bool()>& prepare, int output,
            int unused, int errors = -1) {
  // Everything the child needs is made before the fork: a test may run
  // threads, and the child must not allocate.
  std::vector<char*> argv;
  for (std::string& word : command.words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : command.environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  fflush(stdout);
  fflush(stderr);
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return -1;
  }
  if (child == 0) {
    // After the dup2 calls, the originals above 2 are closed, so the child keeps only 0 to 2.
    // `unused`, a pipe's reader, is closed so the child holds no copy of it.
    int input = open("/dev/null", O_RDONLY);
    dup2(input, 0);
    dup2(output, 1);
    if (errors >= 0) {
      dup2(errors, 2);
    }
    for (int fd : {input, output, unused, errors}) {
      if (fd > 2) {
        close(fd);
      }
    }
    // The program must not depend on what the test process ignores.
    signal(SIGPIPE, SIG_DFL);
    // Exit 126 means prepare or chdir failed and 127 means execve failed; run_program checks for
    // both codes.
    if ((prepare && !prepare()) || chdir(command.work_dir.c_str()) != 0) {
      _exit(126);
    }
    // The alarm survives execve, so it bounds the program itself.
    alarm(command.time_limit_seconds);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

}  // namespace

RunResult run_program(const ProgramRun& run) {
  Command command = command_for(run);
  int output = -1;
  // The program's writes to a pipe with no reader fail with EPIPE or raise SIGPIPE, which spawn
  // restored to its default.
  if (run.close_stdout) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
      ADD_FAILURE() << "pipe: " << strerror(errno);
      return RunResult{};
    }
    close(pipe_ends[0]);  // the reader is gone before the program writes
    output = pipe_ends[1];
  } else {
    output = anonymous_file();
    if (output < 0) {
      return RunResult{};
    }
  }
  int errors = -1;
  if (!run.error_file.empty()) {
    errors = open(run.error_file.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(errors, 0) << run.error_file << ": " << strerror(errno);
  }
  pid_t child = spawn(command, run.prepare, output, -1, errors);
  if (errors >= 0) {
    close(errors);
  }
  // The parent drops its copy when there is nothing to read. Otherwise wait_for reads the output
  // and closes it.
  if (run.close_stdout || child < 0) {
    close(output);
    output = -1;
  }
  if (child < 0) {
    return RunResult{};
  }
  RunResult result = wait_for(child, output);
  // A program that itself exits with 127 or 126 also trips these checks.
  EXPECT_NE(result.status, 127) << "cannot start " << command.words[0];
  EXPECT_NE(result.status, 126) << "cannot enter " << command.work_dir;
  return result;
}

StartedRun start_program(const ProgramRun& run) {
  Command command = command_for(run);
  StartedRun started;
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return started;
  }
  // The parent closes the writer so reading sees end of file once every holder of the writer has
  // closed it.
  started.pid = spawn(command, run.prepare, ends[1], ends[0]);
  close(ends[1]);
  if (started.pid < 0) {
    close(ends[0]);
  } else {
    started.output = ends[0];
  }
  return started;
}

RunResult finish_program(StartedRun& run) {
  if (run.pid < 0) {
    return RunResult{};
  }
  // Reading to the end before waiting keeps a child that fills the pipe from blocking while the
  // parent waits.
  std::string bytes = read_all(run.output);
  close(run.output);
  run.output = -1;
  RunResult result = wait_for(run.pid, -1);
  result.output = bytes;
  return result;
}

const char* strace_missing() {
  // nullptr means strace is available; otherwise the text gives the reason to skip.
  if (system("command -v strace >/dev/null 2>&1") == 0) {
    return nullptr;
  }
  return "strace is not installed (scripts/deps.sh test installs it)";
}

// ready is true only if a new mount namespace was made and its root was marked recursively
// private, so later mounts stay inside it; without the privileges for this, ready is false.
PrivateMounts::PrivateMounts()
    : ready(unshare(CLONE_NEWNS) == 0 &&
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {}

PrivateMounts::~PrivateMounts() {
  // Mounts come off in reverse order, newest first, each detached lazily.
  for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) {
    umount2(it->c_str(), MNT_DETACH);
  }
}

bool PrivateMounts::bind_read_only(const std::string& path) {
  if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return false;
  }
  // The path is recorded before the read-only remount, so the destructor undoes the bind even when
  // that remount fails.
  mounted.push_back(path);
  return mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
               nullptr) == 0;
}

bool PrivateMounts::tmpfs(const std::string& path, const std::string& options) {
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return false;
  }
  mounted.push_back(path);
  return true;
}

void PrivateMounts::undo(const std::string& path) {
  umount2(path.c_str(), MNT_DETACH);
  // This pops the last recorded entry whatever `path` is, so callers pass the most recent mount.
  mounted.pop_back();
}

namespace {

int64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Tries::Tries(int seconds)
    : end_ns_(monotonic_ns() + static_cast<int64_t>(seconds) * 1000000000) {}

bool Tries::go_on() const { return monotonic_ns() < end_ns_; }

}  // namespace test
