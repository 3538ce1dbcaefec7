// The POSIX backend of the platform layer.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

const char* program_name = nullptr;

// A descriptor the program opened, kept off 0, 1 and 2: started with a
// standard stream closed, an open would take its number, and output meant for
// the stream would reach the file.
int off_standard_streams(int fd) {
  if (fd < 0 || fd > 2) {
    return fd;
  }
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// The file the last search found, held open for reading from the moment
// the search judged it: file_open_read of the path the search gave hands
// over that very handle, so a special file put at the name between the two
// is never read, and the search costs no more calls than a look by name.
struct FoundFile {
  int handle = -1;
  struct stat info;
  // The caller's buffer the search wrote the path into; null once opened.
  const char* path = nullptr;
};
FoundFile found;

// Whether `path` names a regular file, after symbolic links: then it is the
// found file. The open neither waits (O_NONBLOCK: a FIFO with no writer)
// nor takes a terminal (O_NOCTTY); anything but a regular file is closed
// unread. Not O_CLOEXEC: the program starts no other, and musl follows such
// an open with a call of its own to make sure of the flag.
bool find_regular_file(const char* path) {
  if (found.handle >= 0) {
    close(found.handle);  // found before, never opened
    found.handle = -1;
  }
  int fd = off_standard_streams(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (fd < 0) {
    // A file there that this run may not read is still the one found: its
    // open then fails with the file named, as a search by name would have it.
    if (errno == ENOENT || errno == ENOTDIR || stat(path, &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      return false;
    }
  } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  found.handle = fd;
  found.info = info;
  found.path = nullptr;
  return true;
}

// Hands over the found file's handle, as the search opened it.
int open_found_file() {
  found.path = nullptr;
  int fd = found.handle;
  found.handle = -1;
  return fd;
}

// The directory a rebuild works in, held open from directory_pin on, so
// that whatever its path comes to name meanwhile, every name the rebuild
// makes, renames or removes is in the directory that held the quote file.
// AT_FDCWD with full paths when nothing is pinned.
int pinned_directory = AT_FDCWD;

// What the rebuild's directory_pin learned of the quote file, for the new
// index's mode and group: the index tells the quote file's line count and
// every line's length, so it must be no more readable than the quote file.
struct IndexReaders {
  bool known = false;
  // Owner only: the quote file was reached through a symbolic link (so the
  // directories that guard the file are not the index's), or others may
  // add names to the directory.
  bool owner_only = false;
  gid_t group = 0;  // the quote file's group, the only one the index may have
};
IndexReaders index_readers;

// The temporary file that an interruption removes, and whether one exists:
// its name in the pinned directory (or its full path). Read by the signal
// handler, so set before it is armed.
const char* temporary_name = nullptr;
volatile sig_atomic_t temporary_armed = 0;
int temporary_fd = -1;

// The signals whose default is to end the process and that a handler can
// catch: Ctrl-C, a server ending a CGI run whose client left, a closed
// terminal, timers and CPU limits, a user's signals, and the faults. Each
// ends a rebuild early; the real-time signals are added where set up.
// SIGXFSZ and SIGPIPE are left out: a rebuild ignores them
// (file_create_temporary).
constexpr int interruptions[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
    SIGBUS,    SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
    SIGTERM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void remove_temporary_and_end(int signal_number) {
  if (temporary_armed) {
    unlinkat(pinned_directory, temporary_name, 0);
  }
  // Ended by the same signal, so that the caller sees it in the status.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// 4096: Linux's PATH_MAX; a candidate too long for a path is built here
// to tell whether it is there (a path too long) or not (not found).
constexpr size_t candidate_size = 4096;

// Whether the directory held in the first `directory_length` bytes of
// `directory`, with "/" + `name`, names a regular file: for a candidate too
// long for a path, which must be told from one that is not there. Out of
// line, with its buffer: a search touches its stack pages only for such a
// candidate.
__attribute__((noinline)) bool long_candidate_there(const char* directory,
                                                    size_t directory_length,
                                                    const char* name) {
  char candidate[candidate_size];
  size_t name_length = strlen(name);
  if (directory_length + 1 + name_length >= sizeof candidate) {
    return false;
  }
  memcpy(candidate, directory, directory_length);
  candidate[directory_length] = '/';
  memcpy(candidate + directory_length + 1, name, name_length + 1);
  return find_regular_file(candidate);
}

// Completes the directory held in the first `directory_length` bytes of
// `directory` with "/" + `name` in `path` (the directory may already stand
// at the start of `path` itself), and tells whether that names a regular file
// (the found file; `checked`: it was found by its bare name already), or that
// one is there whose path would not fit.
SearchResult try_candidate(const char* directory, size_t directory_length,
                           const char* name, char (&path)[path_size],
                           bool checked = false) {
  size_t name_length = strlen(name);
  if (directory_length + 1 + name_length >= static_cast<size_t>(path_size)) {
    return checked || long_candidate_there(directory, directory_length, name)
               ? SearchResult::too_long
               : SearchResult::not_found;
  }
  if (directory != path) {
    memcpy(path, directory, directory_length);
  }
  path[directory_length] = '/';
  memcpy(path + directory_length + 1, name, name_length + 1);
  if (!checked && !find_regular_file(path)) {
    return SearchResult::not_found;
  }
  found.path = path;
  return SearchResult::found;
}

// Whether the path component at `at` (behind a slash) is one that a
// resolved path has: neither empty nor "." nor "..".
bool plain_component(const char* at) {
  size_t dots = at[0] != '.' ? 0 : at[1] != '.' ? 1 : 2;
  return at[dots] != '/' && at[dots] != '\0';
}

// The length of the directory part of the path the program was started by,
// as the kernel keeps it for the process (AT_EXECFN), with `path` set to
// that path, when it names the program's own file as plainly as
// /proc/self/exe would: absolute, with no empty, "." or ".." component, and
// its last component no symbolic link. Else 0. A directory that is a link
// leads to the same place, only named otherwise. Reading /proc/self/exe
// costs more than the rest of a run's searches: the first look into
// /proc/self makes the kernel set up the process's entries.
size_t started_directory(const char*& path) {
  // The kernel hands the address over as a number of the pointer's size.
  path = __builtin_bit_cast(const char*, getauxval(AT_EXECFN));
  if (!path || path[0] != '/') {
    return 0;
  }
  size_t last_slash = 0;
  for (size_t at = 0; path[at] != '\0'; ++at) {
    if (path[at] == '/') {
      if (!plain_component(path + at + 1)) {
        return 0;
      }
      last_slash = at;
    }
  }
  struct stat info;
  if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
    return 0;
  }
  // The root directory keeps its slash.
  return last_slash == 0 ? 1 : last_slash;
}

// The directory part of the running executable's path, or 0 when unknown.
size_t executable_directory(char (&directory)[candidate_size]) {
  const char* started = nullptr;
  size_t length = started_directory(started);
  if (length > 0 && length < sizeof directory) {
    memcpy(directory, started, length);
    return length;
  }
  ssize_t linked = readlink("/proc/self/exe", directory, sizeof directory - 1);
  if (linked <= 0) {
    if (!program_name || !strchr(program_name, '/')) {
      return 0;
    }
    int written = snprintf(directory, sizeof directory, "%s", program_name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof directory) {
      return 0;
    }
    linked = written;
  }
  directory[linked] = '\0';
  char* slash = strrchr(directory, '/');
  if (!slash) {
    return 0;
  }
  // The root directory keeps its slash as a name of length 0 would not.
  return slash == directory ? 1 : static_cast<size_t>(slash - directory);
}

// The current directory's candidate. The file is looked for by its bare
// name first, so that the directory's path is asked for only when the file
// is there; a directory whose path does not fit in a path leaves none for
// the file either.
SearchResult try_current(const char* name, char (&path)[path_size]) {
  if (!find_regular_file(name)) {
    return SearchResult::not_found;
  }
  if (!getcwd(path, sizeof path)) {
    return errno == ERANGE ? SearchResult::too_long : SearchResult::not_found;
  }
  return try_candidate(path, strlen(path), name, path, true);
}

// The executable's directory, where every search begins: found once by
// platform_start and kept when it fits in a path. One longer can lead only to
// a path too long, and each search finds it again.
struct KeptDirectory {
  bool kept = false;
  size_t length = 0;           // 0: unknown
  const char* text = nullptr;  // the started path itself, or found_directory
};

KeptDirectory executable;

// Whether the current directory is the executable's, as a web server starts
// a CGI program: a search then does not look there a second time, since a
// page run's templates are mostly in neither. Learnt by one getcwd at the
// first search that gets that far, and kept: the run never changes its
// directory. A directory reached through a link has another path than
// getcwd's and is looked in twice, as before.
enum class CurrentDirectory : unsigned char { unknown, executables, other };
CurrentDirectory current_directory = CurrentDirectory::unknown;

// Whether `text` is the first `length` bytes of `directory` and no more,
// compared a word at a time (the C library's compare goes byte by byte, and
// equal paths are the case this is for).
bool is_directory(const char* text, const char* directory, size_t length) {
  if (strlen(text) != length) {
    return false;
  }
  uint64_t differ = 0;
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t a;
    uint64_t b;
    memcpy(&a, text + at, sizeof a);
    memcpy(&b, directory + at, sizeof b);
    differ |= a ^ b;
  }
  for (; at < length; ++at) {
    differ |= static_cast<uint64_t>(text[at] ^ directory[at]);
  }
  return differ == 0;
}

bool current_is_program_directory() {
  if (current_directory == CurrentDirectory::unknown) {
    current_directory = CurrentDirectory::other;
    // A shell's PWD that names another directory spares the call: what it
    // says is taken only for "another", where the search looks as it would
    // anyway. Web servers set none.
    const char* shell_directory = getenv("PWD");
    char current[path_size];
    if (executable.kept && executable.length > 0 &&
        (!shell_directory ||
         is_directory(shell_directory, executable.text, executable.length)) &&
        getcwd(current, sizeof current) &&
        is_directory(current, executable.text, executable.length)) {
      current_directory = CurrentDirectory::executables;
    }
  }
  return current_directory == CurrentDirectory::executables;
}

// The executable's directory as /proc/self/exe gave it. Apart from the
// variables every run touches (large data, behind them): a run started by a
// plain path never touches it.
__attribute__((section(".lbss.rare"))) char found_directory[path_size];

// Finds the executable's directory as each search would, and keeps it when
// it fits in a path. Out of line: its buffer's stack pages are touched only
// when it runs.
__attribute__((noinline)) void keep_executable_directory() {
  char directory[candidate_size];
  size_t length = executable_directory(directory);
  if (length < static_cast<size_t>(path_size)) {
    memcpy(found_directory, directory, length);
    executable.text = found_directory;
    executable.length = length;
    executable.kept = true;
  }
}

// The candidate in the executable's directory, the first `length` bytes
// of `directory`: none when the directory is unknown (0). A root directory
// gives "/name", not "//name".
SearchResult try_program_directory(const char* directory, size_t length,
                                   const char* name, char (&path)[path_size]) {
  if (length == 0) {
    return SearchResult::not_found;
  }
  if (length == 1 && directory[0] == '/') {
    length = 0;
  }
  return try_candidate(directory, length, name, path);
}

// The executable directory's candidate where the directory was too long to
// keep: found again, in a buffer of its own, out of line.
__attribute__((noinline)) SearchResult try_unkept_directory(
    const char* name, char (&path)[path_size]) {
  char directory[candidate_size];
  size_t length = executable_directory(directory);
  return try_program_directory(directory, length, name, path);
}

// A clock read by system call. The C library's clocks read it from pages
// the kernel maps for the purpose, two of them on this machine, and the page
// faults of touching them cost far more than the call.
struct timespec kernel_clock(clockid_t clock) {
  struct timespec now = {};
  syscall(SYS_clock_gettime, clock, &now);
  return now;
}

// Writes all of `bytes`: at `offset`, or at the file's position when it is
// -1. A short write is continued; one that writes nothing is a failure.
bool write_all(int handle, const char* bytes, size_t size, int64_t offset) {
  while (size > 0) {
    ssize_t put = offset < 0
                      ? write(handle, bytes, size)
                      : pwrite(handle, bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    bytes += put;
    size -= static_cast<size_t>(put);
    if (offset >= 0) {
      offset += put;
    }
  }
  return true;
}

// The last component of `path`.
const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// `path` as the rebuild's calls take it: its name in the pinned directory,
// or the path itself when nothing is pinned.
const char* in_pinned_directory(const char* path) {
  return pinned_directory == AT_FDCWD ? path : base_name(path);
}

// Opens the directory that holds `path`, for its handle; -1 on failure.
int open_directory_of(const char* path) {
  char directory[candidate_size];
  size_t length = strlen(path);
  if (length >= sizeof directory) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(directory, path, length + 1);
  char* slash = strrchr(directory, '/');
  if (!slash) {
    directory[0] = '.';
    directory[1] = '\0';
  } else {
    // The root directory keeps its slash.
    slash[slash == directory ? 1 : 0] = '\0';
  }
  return off_standard_streams(
      open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
}

// Whether only root may change what the directory `info` describes holds:
// it is root's, and no one else may write it, or it is sticky, so that
// others may add names but change none of root's. `shared` tells whether
// others may add names.
bool root_only(const struct stat& info, bool& shared) {
  if (!S_ISDIR(info.st_mode) || info.st_uid != 0) {
    return false;
  }
  shared = (info.st_mode & 022) != 0;
  return !shared || (info.st_mode & S_ISVTX) != 0;
}

// For a run as root: opens the directory that holds `path` (for a relative
// `path`, by the current directory's path) only where no user but root can
// change where the path leads: each directory on the way, from the root
// down, is root_only and no symbolic link. Each is looked at by its path,
// which no one but root can change once the one above is root_only; the
// last is opened with O_NOFOLLOW and looked at again through its handle.
// So no other user can lead root's writes into another directory, by a
// link or by exchanging directories, before or during the rebuild. -1 with
// EACCES when a directory fails.
int open_root_directory_of(const char* path, bool& shared) {
  char directory[candidate_size];
  size_t at = 0;
  if (path[0] != '/') {
    if (!getcwd(directory, sizeof directory - 1)) {
      return -1;
    }
    at = strlen(directory);
    directory[at++] = '/';
  }
  size_t length = strlen(path);
  if (at + length >= sizeof directory) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(directory + at, path, length + 1);
  // The directory's part, each component ended by its slash in turn.
  char* last = strrchr(directory, '/');
  last[1] = '\0';
  struct stat info;
  bool trusted = lstat("/", &info) == 0 && root_only(info, shared);
  for (char* slash = strchr(directory + 1, '/'); trusted && slash;
       slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    trusted = lstat(directory, &info) == 0 && root_only(info, shared);
    *slash = '/';
  }
  // The root directory keeps its slash.
  last[last == directory ? 1 : 0] = '\0';
  int fd = trusted ? open(directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW |
                                         O_CLOEXEC | O_NONBLOCK)
                   : -1;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !root_only(info, shared))) {
    close(fd);
    fd = -1;
    trusted = false;
  }
  if (!trusted) {
    errno = EACCES;
  }
  return off_standard_streams(fd);
}

// Gives the new index the quote file's group, the only group whose members
// may read it: a setgid directory would give it its own. Where this process
// may not (it is not a member of that group), the index keeps no group
// permission instead.
void give_quote_group(int fd) {
  if (fchown(fd, static_cast<uid_t>(-1), index_readers.group) == 0) {
    return;
  }
  struct stat info;
  if (fstat(fd, &info) == 0) {
    fchmod(fd, info.st_mode & 0707);
  }
}

// Arms remove_temporary_and_end for every interruption the caller has not
// set otherwise: an ignored signal stays ignored, a handler of a sanitizer
// stays in place. The signals are blocked by the caller meanwhile.
// One call where the disposition was the default, as it nearly always is;
// a blocked signal that arrives meanwhile is dropped again by SIG_IGN.
void handle_interruptions(const struct sigaction& action, int signal_number) {
  struct sigaction old = {};
  sigaction(signal_number, &action, &old);
  if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) {
    sigaction(signal_number, &old, nullptr);
  }
}

// The interruptions, the real-time signals included.
void add_interruptions(sigset_t& set) {
  sigemptyset(&set);
  for (int signal_number : interruptions) {
    sigaddset(&set, signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
       ++signal_number) {
    sigaddset(&set, signal_number);
  }
}

// A file time in nanoseconds since 1970: 64 bits last until 2262.
int64_t nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 +
         static_cast<int64_t>(time.tv_nsec);
}

// What refuses a new file in a directory to this process, rather than
// failing to make one: modes, a read-only mount, an immutable directory.
bool refused(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

void platform_start(const char* argv0) {
  program_name = argv0;
  current_directory = CurrentDirectory::unknown;
  // Straight from the started path where it names the program: no buffer on
  // the stack, no look into /proc.
  const char* started = nullptr;
  size_t length = started_directory(started);
  if (length > 0 && length < static_cast<size_t>(path_size)) {
    executable.text = started;
    executable.length = length;
    executable.kept = true;
  } else {
    keep_executable_directory();
  }
}

size_t program_directory(char (&directory)[path_size]) {
  if (!executable.kept || executable.length == 0) {
    return 0;
  }
  memcpy(directory, executable.text, executable.length);
  directory[executable.length] = '\0';
  return executable.length;
}

SearchResult search_file(const char* name, char (&path)[path_size]) {
  // Every candidate is built in `path` itself, its directory first: a search
  // formats nothing and puts no large buffer on the stack.
  SearchResult result =
      executable.kept ? try_program_directory(executable.text,
                                              executable.length, name, path)
                      : try_unkept_directory(name, path);
  if (result == SearchResult::not_found && !current_is_program_directory()) {
    result = try_current(name, path);
  }
  const char* element =
      result == SearchResult::not_found ? getenv("PATH") : nullptr;
  while (result == SearchResult::not_found && element) {
    const char* colon = strchr(element, ':');
    size_t element_length =
        colon ? static_cast<size_t>(colon - element) : strlen(element);
    // An empty element stands for the current directory.
    result = element_length > 0
                 ? try_candidate(element, element_length, name, path)
                 : try_current(name, path);
    element = colon ? colon + 1 : nullptr;
  }
  if (result == SearchResult::not_found) {
    path[0] = '\0';
  }
  return result;
}

uint32_t tick_milliseconds() {
  struct timespec now = kernel_clock(CLOCK_MONOTONIC);
  uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u +
                          static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);
}

int64_t calendar_seconds() {
  return static_cast<int64_t>(kernel_clock(CLOCK_REALTIME).tv_sec);
}

uint32_t run_seed_bits() {
  // Linux hands each program it starts 16 random bytes (AT_RANDOM). The C
  // library takes the first eight for its stack guard; these are the last
  // eight folded. What a run's draws show of them (quote numbers) outlives
  // nothing: the process ends with its answer.
  const unsigned char* bytes =
      __builtin_bit_cast(const unsigned char*, getauxval(AT_RANDOM));
  if (bytes) {
    uint32_t low = 0;
    uint32_t high = 0;
    memcpy(&low, bytes + 8, sizeof low);
    memcpy(&high, bytes + 12, sizeof high);
    return low ^ high;
  }
  // The process id spread over the word, so that neighbouring ids started
  // within one millisecond differ in more than their low bits.
  return tick_milliseconds() ^ static_cast<uint32_t>(getpid()) * 0x9E3779B1u;
}

uint64_t unpredictable_bits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) ==
      static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  // No random source yet (early boot) or none at all: the clock's
  // nanoseconds and the process, mixed.
  struct timespec now = kernel_clock(CLOCK_REALTIME);
  bits = static_cast<uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<uint64_t>(now.tv_nsec);
  bits ^= static_cast<uint64_t>(getpid()) << 40;
  bits ^= bits >> 31;
  bits *= 0x9e3779b97f4a7c15u;
  return bits ^ (bits >> 29);
}

int file_open_read(const char* path, int64_t* size, int64_t* modified_time) {
  // The file a search found, as it found it: its look at the file stands.
  struct stat info;
  // The very buffer the search filled, as it left it: nothing else runs
  // between a search and the open of what it found.
  bool was_found = path == found.path;
  if (was_found) {
    info = found.info;
    int fd = open_found_file();
    if (fd >= 0) {
      if (size) {
        *size = static_cast<int64_t>(info.st_size);
      }
      if (modified_time) {
        *modified_time = nanoseconds(info.st_mtim);
      }
      return fd;
    }
  }
  // Non-blocking, so that a FIFO put at the name cannot hold the open. Only a
  // regular file is kept, and its reads ignore the flag, so it stays set.
  // Not O_CLOEXEC: the program starts no other, and musl follows such an
  // open with a call of its own to make sure of the flag.
  int fd = off_standard_streams(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (fd < 0) {
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (was_found && (info.st_dev != found.info.st_dev ||
                     info.st_ino != found.info.st_ino))) {
    close(fd);
    return file_not_regular;
  }
  if (size) {
    *size = static_cast<int64_t>(info.st_size);
  }
  if (modified_time) {
    *modified_time = nanoseconds(info.st_mtim);
  }
  return fd;
}

int64_t file_read_at(int handle, void* data, size_t size, int64_t offset) {
  // One read: a regular file reads short only at its end, where asking again
  // would only return 0.
  for (;;) {
    ssize_t got = pread(handle, data, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got < 0 ? -1 : static_cast<int64_t>(got);
  }
}

bool write_standard_output(const char* bytes, size_t size) {
  return write_all(STDOUT_FILENO, bytes, size, -1);
}

bool file_write(int handle, const void* data, size_t size) {
  return write_all(handle, static_cast<const char*>(data), size, -1);
}

bool file_write_at(int handle, const void* data, size_t size, int64_t offset) {
  return offset >= 0 &&
         write_all(handle, static_cast<const char*>(data), size, offset);
}

bool file_sync(int handle) { return fsync(handle) == 0; }

void file_start_writeback(int handle) {
#if defined(__linux__)
  sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

bool file_close(int handle) { return close(handle) == 0; }

int file_create_temporary(const char* path, unsigned permissions) {
  // Beyond the file size limit a write fails and the rebuild says so; the
  // signal would end the run without a word and leave the file.
  signal(SIGXFSZ, SIG_IGN);
  // A closed standard output must not cut a rebuild short either: writes to
  // it fail, the progress text is lost and the index completes. A run that
  // only shows a quote has nothing to lose and ignores nothing.
  signal(SIGPIPE, SIG_IGN);
  // The handler is in place and the name known before the file exists, and
  // no interruption falls between its creation and its arming.
  sigset_t blocked;
  sigset_t previous;
  add_interruptions(blocked);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  temporary_name = in_pinned_directory(path);
  struct sigaction action = {};
  action.sa_handler = remove_temporary_and_end;
  sigemptyset(&action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&blocked, signal_number) == 1) {
      handle_interruptions(action, signal_number);
    }
  }
  unsigned readable = index_readers.owner_only ? 0600 : 0644;
  int fd = off_standard_streams(
      openat(pinned_directory, temporary_name,
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
             static_cast<mode_t>(permissions & readable)));
  int error = errno;
  temporary_fd = fd;
  temporary_armed = fd >= 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd >= 0 && index_readers.known) {
    give_quote_group(fd);
  }
  return fd < 0 && refused(error) ? file_refused : fd;
}

int temporary_file_handle() { return temporary_fd; }

bool temporary_file_close() {
  int fd = temporary_fd;
  temporary_fd = -1;
  return fd >= 0 && close(fd) == 0;
}

void temporary_file_settled() { temporary_armed = 0; }

void temporary_file_discard() {
  if (temporary_armed) {
    temporary_file_close();
    unlinkat(pinned_directory, temporary_name, 0);
    temporary_armed = 0;
  }
  directory_unpin();
}

PinResult directory_pin(const char* path, const char* file_path,
                        int file_handle, int path_handle) {
  directory_unpin();
  if (directory_pinned()) {
    return PinResult::failed;  // a temporary file stands in the pinned one
  }
  // Root writes only where no other user can change the way there.
  bool shared = false;
  int directory = geteuid() == 0 ? open_root_directory_of(path, shared)
                                 : open_directory_of(path);
  if (directory < 0) {
    return refused(errno) ? PinResult::refused : PinResult::failed;
  }
  // The files the run has open must be the ones the directory holds now
  // under their names: else a path led elsewhere when they were opened.
  struct stat opened;
  struct stat named;
  bool same = fstat(file_handle, &opened) == 0 &&
              fstatat(directory, base_name(file_path), &named, 0) == 0 &&
              opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  index_readers.group = opened.st_gid;
  index_readers.owner_only =
      shared || (fstatat(directory, base_name(file_path), &named,
                         AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(named.st_mode));
  if (same && path_handle == -1) {
    // Nothing there, or nothing this process could have opened to read.
    same = (fstatat(directory, base_name(path), &named, AT_SYMLINK_NOFOLLOW) !=
                0 &&
            errno == ENOENT) ||
           faccessat(directory, base_name(path), R_OK, AT_EACCESS) != 0;
  } else if (same && path_handle >= 0) {
    same = fstat(path_handle, &opened) == 0 &&
           fstatat(directory, base_name(path), &named, 0) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  }
  if (!same) {
    close(directory);
    return PinResult::changed;
  }
  pinned_directory = directory;
  index_readers.known = true;
  return PinResult::pinned;
}

bool directory_pinned() { return pinned_directory != AT_FDCWD; }

void directory_unpin() {
  if (pinned_directory != AT_FDCWD && !temporary_armed) {
    close(pinned_directory);
    pinned_directory = AT_FDCWD;
    index_readers = IndexReaders{};
  }
}

bool temporary_file_rename(const char* to) {
  return renameat(pinned_directory, temporary_name, pinned_directory,
                  in_pinned_directory(to)) == 0;
}

bool temporary_directory_sync(const char* path) {
  bool pinned = pinned_directory != AT_FDCWD;
  int directory = pinned ? pinned_directory : open_directory_of(path);
  if (directory < 0) {
    return false;
  }
  // Some file systems cannot sync a directory and say so; they have nothing
  // more to store.
  bool stored = fsync(directory) == 0 || errno == EINVAL;
  if (pinned) {
    directory_unpin();
  } else {
    close(directory);
  }
  return stored;
}

bool file_facts(int handle, FileFacts& facts) {
  struct stat info;
  if (fstat(handle, &info) != 0) {
    return false;
  }
  facts.size = static_cast<int64_t>(info.st_size);
  facts.modified_time = nanoseconds(info.st_mtim);
  facts.permissions = static_cast<unsigned>(info.st_mode & 07777);
  return true;
}

bool file_set_modified_time(int handle, int64_t modified_time) {
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(modified_time / 1000000000);
  times[1].tv_nsec = static_cast<long>(modified_time % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_sec -= 1;
    times[1].tv_nsec += 1000000000;
  }
  return futimens(handle, times) == 0;
}

namespace {

// The listing's directory, read with getdents64 into a buffer of its own:
// the C library's opendir would allocate one. Apart from what every run
// touches, as found_directory; all zero until a listing opens.
// 4096: a few dozen entries a read.
constexpr size_t listing_buffer_size = 4096;
struct Listing {
  bool is_open;
  int handle;
  size_t start;
  size_t end;
  char bytes[listing_buffer_size];
};
__attribute__((section(".lbss.rare"))) Listing listing;

// The fields of struct linux_dirent64 that a listing reads: the record's
// length at offset 16 and the name, terminated, at offset 19.
constexpr size_t dirent_length_offset = 16;
constexpr size_t dirent_name_offset = 19;

}  // namespace

bool listing_open(const char* path) {
  char directory[path_size];
  const char* slash = strrchr(path, '/');
  size_t length = slash ? static_cast<size_t>(slash - path) : 0;
  if (slash && length == 0) {
    length = 1;  // the root
  }
  if (length >= sizeof directory) {
    return false;
  }
  if (slash) {
    memcpy(directory, path, length);
    directory[length] = '\0';
  } else {
    memcpy(directory, ".", 2);
  }
  listing.handle =
      off_standard_streams(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  listing.is_open = listing.handle >= 0;
  listing.start = 0;
  listing.end = 0;
  return listing.is_open;
}

bool listing_next(char (&name)[path_size]) {
  for (;;) {
    if (listing.start >= listing.end) {
      long got = syscall(SYS_getdents64, listing.handle, listing.bytes,
                         sizeof listing.bytes);
      if (got <= 0) {
        return false;
      }
      listing.start = 0;
      listing.end = static_cast<size_t>(got);
    }
    const char* entry = listing.bytes + listing.start;
    unsigned short record = 0;
    memcpy(&record, entry + dirent_length_offset, sizeof record);
    listing.start += record;
    const char* entry_name = entry + dirent_name_offset;
    size_t length = strlen(entry_name);
    if (length < sizeof name) {
      memcpy(name, entry_name, length + 1);
      return true;
    }
  }
}

void listing_close() {
  if (listing.is_open) {
    close(listing.handle);
    listing.is_open = false;
  }
}
