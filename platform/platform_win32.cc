// The Windows backend of the platform layer: the kernel's own file search,
// tick count and file handles. Files are opened as binary handles; the CR LF
// and 0x1A rules are the shared text reader's, so that offsets and quote
// numbers agree with every other platform. Standard output stays a text
// stream, so each line feed written goes out as CR LF.

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

// A file handle travels through the layer as an int. Windows keeps kernel
// handles within 32 bits so that 32-bit and 64-bit processes can share them,
// and INVALID_HANDLE_VALUE becomes -1, the layer's "not open".
int handle_number(HANDLE handle) { return HandleToLong(handle); }

HANDLE handle_of(int number) { return LongToHandle(number); }

// Every handle shares everything, deleting included: where Windows offers
// POSIX semantics (file_rename), a rebuild can then replace an index that
// other runs hold open.
constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OVERLAPPED at_offset(int64_t offset) {
  OVERLAPPED position = {};
  uint64_t bits = static_cast<uint64_t>(offset);
  position.Offset = static_cast<DWORD>(bits);
  position.OffsetHigh = static_cast<DWORD>(bits >> 32);
  return position;
}

// 320: a name in its long form below: the temporary index name (at most 280
// characters, see temporary_path_size) behind the 8-character "\\?\UNC\".
constexpr DWORD wide_path_size = 320;

// Whether the narrow ("A") file functions, limited to MAX_PATH, can take it.
bool fits_narrow(const char* path) { return strlen(path) < MAX_PATH; }

// The form of a path that the wide ("W") functions take beyond MAX_PATH:
// absolute, with backslashes, behind "\\?\" (or "\\?\UNC\" for a share).
// The bytes are read in the code page the narrow functions use.
bool long_form(const char* path, wchar_t (&wide)[wide_path_size]) {
  wchar_t given[wide_path_size];
  UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  if (MultiByteToWideChar(code_page, 0, path, -1, given, wide_path_size) == 0) {
    return false;
  }
  wchar_t full[wide_path_size];
  DWORD length = GetFullPathNameW(given, wide_path_size, full, nullptr);
  if (length == 0 || length >= wide_path_size) {
    return false;
  }
  const wchar_t* prefix = L"\\\\?\\";
  const wchar_t* rest = full;
  if (full[0] == L'\\' && full[1] == L'\\') {
    if (full[2] == L'?' || full[2] == L'.') {
      prefix = L"";  // already a device path
    } else {
      prefix = L"\\\\?\\UNC\\";
      rest = full + 2;
    }
  }
  size_t prefix_length = wcslen(prefix);
  size_t rest_length = wcslen(rest);
  if (prefix_length + rest_length >= wide_path_size) {
    return false;
  }
  wmemcpy(wide, prefix, prefix_length);
  wmemcpy(wide + prefix_length, rest, rest_length + 1);
  return true;
}

HANDLE open_file(const char* path, DWORD access, DWORD disposition) {
  if (fits_narrow(path)) {
    return CreateFileA(path, access, share_all, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  wchar_t wide[wide_path_size];
  if (!long_form(path, wide)) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide, access, share_all, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// FILE_RENAME_INFO as Windows 10 1607 and later read it, with flags in
// place of ReplaceIfExists (these headers give that form to newer targets
// only).
struct RenameInformation {
  DWORD flags;
  HANDLE root_directory;
  DWORD file_name_length;  // in bytes, the terminator not counted
  wchar_t file_name[wide_path_size];
};

// FileRenameInfoEx; FILE_RENAME_FLAG_REPLACE_IF_EXISTS and
// FILE_RENAME_FLAG_POSIX_SEMANTICS.
constexpr int rename_information_class = 22;
constexpr DWORD replace_if_exists = 0x1;
constexpr DWORD posix_semantics = 0x2;

using SetInformation = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID,
                                     DWORD);

// Replaces `to` by `from` with POSIX semantics, where the replaced file
// leaves its name even while other runs hold it open: Windows 10 1607 and
// later, on NTFS. False where that is not offered. Looked up at run time, so
// that the program still starts on older Windows.
bool replace_open_file(const wchar_t* from, const wchar_t* to) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  FARPROC found =
      kernel ? GetProcAddress(kernel, "SetFileInformationByHandle") : nullptr;
  if (!found) {
    return false;
  }
  // Through void (*)(), which converts to any function type unwarned.
  SetInformation set_information =
      reinterpret_cast<SetInformation>(reinterpret_cast<void (*)()>(found));
  RenameInformation information = {};
  size_t length = wcslen(to);
  information.flags = replace_if_exists | posix_semantics;
  information.file_name_length = static_cast<DWORD>(length * sizeof(wchar_t));
  wmemcpy(information.file_name, to, length + 1);
  HANDLE handle = CreateFileW(from, DELETE, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BOOL renamed = set_information(
      handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(rename_information_class),
      &information, sizeof information);
  CloseHandle(handle);
  return renamed != 0;
}

// 100 times 10 ms: how long a rename waits for other runs to let go of the
// index it replaces. A run holds the index for as long as it runs, a few
// milliseconds.
constexpr int rename_attempts = 100;
constexpr DWORD rename_pause_milliseconds = 10;

// 1 GiB: the most one ReadFile or WriteFile call is asked to move.
constexpr size_t transfer_size_limit = size_t{1} << 30;

DWORD transfer_size(size_t size) {
  return static_cast<DWORD>(size < transfer_size_limit ? size
                                                       : transfer_size_limit);
}

// The temporary file that Ctrl-C, Ctrl-Break or a closed console removes,
// and whether one exists.
wchar_t temporary_wide_path[wide_path_size];
volatile LONG temporary_armed = 0;
HANDLE temporary_handle = INVALID_HANDLE_VALUE;

BOOL WINAPI remove_temporary_and_end(DWORD) {
  if (temporary_armed) {
    // Every handle shares deletion: the file goes when the process ends.
    DeleteFileW(temporary_wide_path);
  }
  // Not handled: the next handler, the system's, ends the process.
  return FALSE;
}

}  // namespace

void platform_start(const char*) {
  // A CGI run has no one to answer a dialog: a search that touches an empty
  // removable drive, or a crash, must not wait for a click.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  // Text mode: every "\n" written goes out as CR LF, "\r" unchanged.
  _setmode(_fileno(stdout), _O_TEXT);
}

size_t program_directory(char (&)[path_size]) { return 0; }

SearchResult search_file(const char* name, char (&path)[path_size]) {
  // No search path and no extension: the executable's directory first, then
  // the system's search order for files (current directory, system
  // directories, PATH). A path that does not fit gives the size it needs.
  DWORD length = SearchPathA(nullptr, name, nullptr, path_size, path, nullptr);
  if (length == 0) {
    path[0] = '\0';
    // Wine reports a found path beyond MAX_PATH as this error, not its size.
    return GetLastError() == ERROR_FILENAME_EXCED_RANGE
               ? SearchResult::too_long
               : SearchResult::not_found;
  }
  if (length >= static_cast<DWORD>(path_size)) {
    return SearchResult::too_long;
  }
  return SearchResult::found;
}

uint32_t tick_milliseconds() { return static_cast<uint32_t>(GetTickCount()); }

// Not msvcrt's time(): its time_t is 32 bits in the i686 build, and it
// fails after 2038-01-19 03:14:07 UTC.
int64_t calendar_seconds() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  return calendar_seconds_from_file_time(
      (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

// The process id spread over the word, so that neighbouring ids started
// within one millisecond differ in more than their low bits.
uint32_t run_seed_bits() {
  return tick_milliseconds() ^
         static_cast<uint32_t>(GetCurrentProcessId()) * 0x9E3779B1u;
}

uint64_t unpredictable_bits() {
  // The clocks at their finest and the process's identity, mixed: no other
  // process can foresee the counter's value at the moment of the call.
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  uint64_t bits = static_cast<uint64_t>(counter.QuadPart);
  bits ^=
      (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) *
      0x9e3779b97f4a7c15u;
  bits ^=
      static_cast<uint64_t>(GetCurrentProcessId()) << 32 | GetCurrentThreadId();
  bits ^= bits >> 31;
  bits *= 0xbf58476d1ce4e5b9u;
  return bits ^ (bits >> 29);
}

int file_open_read(const char* path, int64_t* size, int64_t* modified_time) {
  HANDLE handle = open_file(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    return -1;
  }
  // A pipe or a device (CON, COM1, ...) could wait or never end.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return file_not_regular;
  }
  if (size || modified_time) {
    FileFacts facts;
    bool known = file_facts(handle_number(handle), facts);
    if (size) {
      *size = known ? facts.size : -1;
    }
    if (modified_time) {
      *modified_time = known ? facts.modified_time : 0;
    }
  }
  return handle_number(handle);
}

int64_t file_read_at(int handle, void* data, size_t size, int64_t offset) {
  size_t done = 0;
  char* bytes = static_cast<char*>(data);
  while (done < size) {
    OVERLAPPED position = at_offset(offset + static_cast<int64_t>(done));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle), bytes + done, transfer_size(size - done),
                  &got, &position)) {
      // A read that starts at or past the end reports the end as an error.
      if (GetLastError() == ERROR_HANDLE_EOF) {
        break;
      }
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool write_standard_output(const char* bytes, size_t size) {
  return fwrite(bytes, 1, size, stdout) == size && fflush(stdout) == 0;
}

bool file_write(int handle, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle_of(handle), bytes, transfer_size(size), &put,
                   nullptr) ||
        put == 0) {
      return false;
    }
    bytes += put;
    size -= put;
  }
  return true;
}

bool file_write_at(int handle, const void* data, size_t size, int64_t offset) {
  // A positioned write moves the file pointer of a synchronous handle; put it
  // back, so that later plain writes continue where they left off.
  LARGE_INTEGER zero = {};
  LARGE_INTEGER current = {};
  if (!SetFilePointerEx(handle_of(handle), zero, &current, FILE_CURRENT)) {
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED position = at_offset(offset);
    DWORD put = 0;
    if (!WriteFile(handle_of(handle), bytes, transfer_size(size), &put,
                   &position) ||
        put == 0) {
      return false;
    }
    bytes += put;
    size -= put;
    offset += put;
  }
  return SetFilePointerEx(handle_of(handle), current, nullptr, FILE_BEGIN) != 0;
}

bool file_sync(int handle) { return FlushFileBuffers(handle_of(handle)) != 0; }

// Windows has no call that starts storing a file's data without waiting.
void file_start_writeback(int) {}

bool file_close(int handle) { return CloseHandle(handle_of(handle)) != 0; }

namespace {

// The directory a rebuild works in, held open without sharing deletion:
// while the handle is open that directory cannot be renamed or removed (nor,
// on NTFS, a directory above it), so the paths below it keep naming files in
// it.
HANDLE pinned_directory = INVALID_HANDLE_VALUE;

// The temporary file's own path, kept for its rename: the index path behind
// ".<16 hex digits>.tmp".
char temporary_path[path_size + 21];

// A file's identity: its volume and its number there.
bool same_file(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION a = {};
  BY_HANDLE_FILE_INFORMATION b = {};
  return GetFileInformationByHandle(one, &a) &&
         GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Whether `path` names the file open as `handle` now.
bool same_as_named(const char* path, int handle) {
  // No access asked: only the file's identity is read.
  HANDLE named = open_file(path, 0, OPEN_EXISTING);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  bool same = same_file(named, handle_of(handle));
  CloseHandle(named);
  return same;
}

// Replaces `to` by `from`; see temporary_file_rename.
bool rename_file(const char* from, const char* to) {
  wchar_t wide_from[wide_path_size];
  wchar_t wide_to[wide_path_size];
  if (!long_form(from, wide_from) || !long_form(to, wide_to)) {
    return false;
  }
  if (replace_open_file(wide_from, wide_to)) {
    return true;
  }
  // Otherwise Windows cannot replace a file that another process holds
  // open, and a virus scanner may hold a new file for a moment: wait for
  // them, unless what stands at the target is a directory.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING)) {
      return true;
    }
    DWORD error = GetLastError();
    DWORD target = GetFileAttributesW(wide_to);
    bool held =
        (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        (target == INVALID_FILE_ATTRIBUTES ||
         (target & FILE_ATTRIBUTE_DIRECTORY) == 0);
    if (!held || attempt == rename_attempts) {
      return false;
    }
    Sleep(rename_pause_milliseconds);
  }
}

}  // namespace

// NTFS journals its directory entries: a renamed file's name outlives a power
// loss once the file's own data is flushed. Only the pin is released.
bool temporary_directory_sync(const char*) {
  directory_unpin();
  return true;
}

PinResult directory_pin(const char* path, const char* file_path,
                        int file_handle, int path_handle) {
  directory_unpin();
  if (directory_pinned()) {
    return PinResult::failed;  // a temporary file stands in the pinned one
  }
  wchar_t directory[wide_path_size];
  if (!long_form(path, directory)) {
    return PinResult::failed;
  }
  wchar_t* separator = wcsrchr(directory, L'\\');
  if (!separator) {
    return PinResult::failed;
  }
  // A drive's root keeps its backslash: "\\?\C:" would be the volume.
  separator[separator > directory && separator[-1] == L':' ? 1 : 0] = L'\0';
  HANDLE pinned = CreateFileW(
      directory, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (pinned == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_ACCESS_DENIED ? PinResult::refused
                                                 : PinResult::failed;
  }
  // The files the run has open must be the ones the paths name now, with
  // the directory held: else a path led elsewhere when they were opened.
  bool same = same_as_named(file_path, file_handle);
  if (same && path_handle == -1) {
    // Nothing there, or a directory, which the run could not have opened.
    wchar_t wide[wide_path_size];
    DWORD attributes = long_form(path, wide) ? GetFileAttributesW(wide) : 0;
    same = (attributes == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND) ||
           (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } else if (same && path_handle >= 0) {
    same = same_as_named(path, path_handle);
  }
  if (!same) {
    CloseHandle(pinned);
    return PinResult::changed;
  }
  pinned_directory = pinned;
  return PinResult::pinned;
}

bool directory_pinned() { return pinned_directory != INVALID_HANDLE_VALUE; }

void directory_unpin() {
  if (pinned_directory != INVALID_HANDLE_VALUE && !temporary_armed) {
    CloseHandle(pinned_directory);
    pinned_directory = INVALID_HANDLE_VALUE;
  }
}

bool temporary_file_rename(const char* to) {
  return rename_file(temporary_path, to);
}

int file_create_temporary(const char* path, unsigned) {
  if (strlen(path) >= sizeof temporary_path) {
    return -1;
  }
  memcpy(temporary_path, path, strlen(path) + 1);
  // The handler removes the file by its long form, prepared here: it runs on
  // a thread of its own while the program goes on.
  if (!long_form(path, temporary_wide_path)) {
    return -1;
  }
  SetConsoleCtrlHandler(remove_temporary_and_end, TRUE);
  // CREATE_NEW: never a file, or a link, already at the name.
  temporary_handle = open_file(path, GENERIC_WRITE, CREATE_NEW);
  temporary_armed = temporary_handle != INVALID_HANDLE_VALUE;
  if (!temporary_armed) {
    // No permission, or a write-protected medium: the directory refuses.
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      return file_refused;
    }
  }
  return handle_number(temporary_handle);
}

int temporary_file_handle() { return handle_number(temporary_handle); }

bool temporary_file_close() {
  HANDLE handle = temporary_handle;
  temporary_handle = INVALID_HANDLE_VALUE;
  return handle != INVALID_HANDLE_VALUE && CloseHandle(handle) != 0;
}

void temporary_file_settled() { temporary_armed = 0; }

void temporary_file_discard() {
  if (temporary_armed) {
    // Closed first: a file deleted while open keeps its name until then.
    temporary_file_close();
    DeleteFileW(temporary_wide_path);
    temporary_armed = 0;
  }
  directory_unpin();
}

bool file_facts(int handle, FileFacts& facts) {
  // One call for both, as one look at the file.
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(handle_of(handle), &information)) {
    return false;
  }
  facts.size = static_cast<int64_t>(
      static_cast<uint64_t>(information.nFileSizeHigh) << 32 |
      information.nFileSizeLow);
  facts.modified_time = static_cast<int64_t>(
      static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
      information.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool file_set_modified_time(int handle, int64_t modified_time) {
  uint64_t bits = static_cast<uint64_t>(modified_time);
  FILETIME written = {};
  written.dwLowDateTime = static_cast<DWORD>(bits);
  written.dwHighDateTime = static_cast<DWORD>(bits >> 32);
  // Null leaves the creation and access times as they are.
  return SetFileTime(handle_of(handle), nullptr, nullptr, &written) != 0;
}

namespace {

HANDLE listing = INVALID_HANDLE_VALUE;
WIN32_FIND_DATAA listed;
bool listed_unread = false;

}  // namespace

bool listing_open(const char* path) {
  // The directory's path and "\\*", within the narrow functions' limit.
  char pattern[MAX_PATH];
  size_t length = strlen(path);
  while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/' &&
         path[length - 1] != ':') {
    --length;
  }
  if (length + 2 >= sizeof pattern) {
    return false;
  }
  memcpy(pattern, path, length);
  memcpy(pattern + length, "*", 2);
  listing = FindFirstFileA(pattern, &listed);
  listed_unread = listing != INVALID_HANDLE_VALUE;
  return listed_unread;
}

bool listing_next(char (&name)[path_size]) {
  for (;;) {
    if (!listed_unread && !FindNextFileA(listing, &listed)) {
      return false;
    }
    listed_unread = false;
    size_t length = strlen(listed.cFileName);
    if (length < sizeof name) {
      memcpy(name, listed.cFileName, length + 1);
      return true;
    }
  }
}

void listing_close() {
  if (listing != INVALID_HANDLE_VALUE) {
    FindClose(listing);
    listing = INVALID_HANDLE_VALUE;
  }
}
