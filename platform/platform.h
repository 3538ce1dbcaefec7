#pragma once
// The thin layer over the operating system: file search, clocks, raw file
// access, and the text reader that gives every platform the same view of a
// text file. Nothing here ends the run; callers report failures.

#include <stddef.h>
#include <stdint.h>

// 260: the platform's path limit, terminator included.
constexpr int path_size = 260;

// Read size for a text file's buffer: large enough that an index rebuild
// makes few system calls, and held in static storage, never on the stack.
constexpr size_t text_buffer_size = 128 * 1024;

// Reads made to reach one quote line: most lines fit in one. 4096 is also a
// memory page: such a read ends at a page boundary of the buffer.
constexpr size_t text_small_read_size = 4096;

enum class SearchResult { found, not_found, too_long };

// Finds the program's directory and remembers argv[0] for the file search.
// Call first.
void platform_start(const char* argv0);

// Finds a bare file name: the executable's directory, the current directory,
// then PATH. Writes directory + separator + name into `path` when found, an
// empty text when not found; `path` is the search's working space. Only
// a regular file (or a symbolic link to one) counts: a directory, FIFO,
// device or socket of that name is passed over. On POSIX the search holds
// what it found by a handle that opens nothing (O_PATH), and judges that
// handle; file_open_read of `path`, next, opens that very file, so a FIFO or
// device put at the name meanwhile is never opened.
SearchResult search_file(const char* name, char (&path)[path_size]);

// The names in the directory that holds `path`, one listing at a time:
// open, then next until it gives false, then close. A name too long for
// `name` is passed over. Names come in no particular order.
bool listing_open(const char* path);
bool listing_next(char (&name)[path_size]);
void listing_close();
// The directory that holds the running program, where the file search
// begins, into `directory` (terminated, no separator at its end unless it
// is the root): its length, or 0 when it is unknown or too long. 0 on
// Windows, whose installation is the one folder the search looks in first.
size_t program_directory(char (&directory)[path_size]);

// Milliseconds from a monotonic clock, truncated to 32 bits.
uint32_t tick_milliseconds();

// 32 bits for the seed of a run's random draws, different in each run,
// among them runs started within one millisecond (a page's widgets): where
// the system hands each program it starts random bytes, these, without a
// system call; else the tick and the process id.
uint32_t run_seed_bits();

// Seconds since 1970-01-01 00:00 UTC.
int64_t calendar_seconds();

// Seconds since 1970-01-01 00:00 UTC, rounded down, from a Windows file
// time: 100 ns intervals since 1601-01-01 00:00 UTC. Built on every platform
// so that every platform's tests check it.
int64_t calendar_seconds_from_file_time(uint64_t file_time);

// Bits no other process can guess, for names of files that must not collide
// or be foreseen: from the system's random source, or failing that the
// clocks and the process's identity.
uint64_t unpredictable_bits();

// Raw files, binary. Handles are -1 when not open. No call ends the run, and
// no call waits on a file. An opened file never takes the place of a closed
// standard stream (0, 1 or 2 on POSIX), so nothing meant for standard output
// can reach it.
//
// What file_open_read returns for a path that names something other than a
// regular file: a FIFO, device, socket or directory.
constexpr int file_not_regular = -2;
// Opens a regular file for reading: a handle, -1 or file_not_regular. With
// `size` and `modified_time`, also tells its size in bytes as stored and
// when its data last changed, from the same look at the file that found it
// regular.
int file_open_read(const char* path, int64_t* size = nullptr,
                   int64_t* modified_time = nullptr);
// Reads up to `size` bytes at `offset`: fewer only at the end of the file,
// -1 after an error.
int64_t file_read_at(int handle, void* data, size_t size, int64_t offset);
bool file_write(int handle, const void* data, size_t size);
bool file_write_at(int handle, const void* data, size_t size, int64_t offset);
bool file_sync(int handle);  // false when the data did not reach storage
// Starts storing what was written to the file so far, without waiting: a
// later file_sync then has less to wait for. Where the system has no such
// call it does nothing.
void file_start_writeback(int handle);
bool file_close(int handle);  // false when buffered data could not be stored

// Writes all of `size` bytes to standard output (on Windows through the C
// library's stream, whose text mode turns each "\n" into CR LF).
bool write_standard_output(const char* bytes, size_t size);

// A rebuild works in one directory: the one that holds the quote file,
// opened once by directory_pin. From then until the pin is released (by
// temporary_directory_sync, temporary_file_discard or directory_unpin) the
// temporary file's calls below take the last component of each path they are
// given as a name in that directory, wherever the path itself leads by then.
// Without a pin they take the paths as given.
enum class PinResult { pinned, changed, refused, failed };
// Opens the directory that holds `path` and checks that the file open as
// `file_handle` is the one that directory holds now under the last
// component of `file_path`, and that what it holds under the last component
// of `path` is what the run saw there: the file open as `path_handle`, or
// nothing when that is -1 (same device and file). `changed` when not.
// `refused` when the directory may not be opened by this process.
constexpr int path_not_checked = -4;  // a `path_handle`: anything may stand
PinResult directory_pin(const char* path, const char* file_path,
                        int file_handle, int path_handle);
bool directory_pinned();
// Releases the pin, unless a temporary file stands in the directory.
void directory_unpin();

// Creates a new file for writing at `path`, failing when anything at all
// stands there, a symbolic link included, so that nothing already there is
// ever opened or truncated. Its permission bits are `permissions` within
// 0644 (less the umask; Windows has none). Until temporary_file_settled(),
// every signal whose default would end the process and that is not ignored
// (Ctrl-C, Ctrl-Break or a closed console on Windows) removes the file and
// then ends the process as it would have; `path` must stay unchanged until
// then. From here on a write beyond the file size limit, or to a closed
// pipe, fails instead of ending the process. -1 when it cannot be created,
// file_refused when the directory refuses new files to this process (no
// permission, a read-only file system).
int file_create_temporary(const char* path, unsigned permissions);
constexpr int file_refused = -3;
// The open temporary file's handle, or -1.
int temporary_file_handle();
// Closes the temporary file's handle; false when buffered data could not be
// stored. The file stays registered for removal.
bool temporary_file_close();
// Renames the closed temporary file to `to` in the same directory,
// replacing what stands there (a link is replaced, not followed). On
// Windows it waits a moment for other runs to let go of the file replaced.
bool temporary_file_rename(const char* to);
// The temporary file is gone, renamed or removed: interruptions act as usual.
void temporary_file_settled();
// Stores the entries of the directory that holds `path` (the pinned one),
// so that a rename into it outlives a power loss, and releases the pin; true
// where the system has no such step.
bool temporary_directory_sync(const char* path);
// After a failure: closes the temporary file if it is still open, then
// removes it (closed first, so that its name goes at once on every system),
// settles it and releases the pin. Nothing when there is none.
void temporary_file_discard();

// What a rebuild learns of an open file. A modification time is in the
// platform's own unit (nanoseconds since 1970 on POSIX, 100 ns intervals
// since 1601 on Windows): times are only compared with each other and given
// back to file_set_modified_time.
struct FileFacts {
  int64_t size = 0;
  int64_t modified_time = 0;
  unsigned permissions = 0644;  // POSIX mode bits; 0644 on Windows
};
// False when the file cannot be looked at.
bool file_facts(int handle, FileFacts& facts);
// Gives the file, open for writing, `modified_time` as the time its data last
// changed, to the system's full resolution. False when the system refuses.
bool file_set_modified_time(int handle, int64_t modified_time);

// Byte searches 32 bytes at a time in portable C++: GCC's vector types,
// which the compiler maps to SSE2 or NEON where the target has them and to
// plain words elsewhere. A C library's memchr or strstr finds one byte or
// string per pass, and some (musl) go only a word or a byte at a time. A
// search compares two blocks of 16 bytes (0xFF where a byte is sought, 0x00
// elsewhere) and hands the results to first_marked.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef uint64_t Words2 __attribute__((vector_size(16)));

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "a word's first byte is its lowest");

// Vectors are passed by reference: a 32-bit x86 target without SSE
// would pass them by value otherwise than one with it.
inline void load_bytes16(Bytes16& bytes, const char* at) {
  __builtin_memcpy(&bytes, at, sizeof bytes);
}

// One bit per byte of a word of marks, the first byte's lowest, with no
// branch: a multiply moves each byte's top bit into the top byte, where no
// two meet.
inline uint32_t marked_bits(uint64_t word) {
  return static_cast<uint32_t>(
      ((word & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

// One bit per byte of two blocks, the first byte's lowest.
inline uint32_t marked_bits(const Words2& first, const Words2& second) {
  return marked_bits(first[0]) | marked_bits(first[1]) << 8 |
         marked_bits(second[0]) << 16 | marked_bits(second[1]) << 24;
}

// The offset of the first marked byte of two blocks, or 32. Branchless once
// a byte is marked, so that where a line ends costs no mispredicted branch
// beyond the search loop's own.
inline size_t first_marked(const Words2& first, const Words2& second) {
  Words2 any = first | second;
  if ((any[0] | any[1]) == 0) {
    return 32;
  }
  return static_cast<size_t>(__builtin_ctz(marked_bits(first, second)));
}

// The first byte of text[at..size) that a search looks for, or size, 32
// bytes at a time: `mark_block(marks, block)` marks 16 bytes, `is_sought(c)`
// says it of one (for a text shorter than 32). The last bytes of a text
// longer than 32 are looked at as its last 32, so nothing beyond `size` is
// read.
template <typename MarkBlock, typename IsSought>
size_t find_marked(const char* text, size_t at, size_t size,
                   MarkBlock mark_block, IsSought is_sought) {
  Words2 first;
  Words2 second;
  while (at + 32 <= size) {
    mark_block(first, text + at);
    mark_block(second, text + at + 16);
    size_t marked = first_marked(first, second);
    at += marked;
    if (marked < 32) {
      return at;
    }
  }
  if (at < size && size >= 32) {
    size_t last = size - 32;
    mark_block(first, text + last);
    mark_block(second, text + last + 16);
    uint32_t bits = marked_bits(first, second) >> (at - last);
    return bits != 0 ? at + static_cast<size_t>(__builtin_ctz(bits)) : size;
  }
  while (at < size && !is_sought(text[at])) {
    ++at;
  }
  return at;
}

// A text file as the program reads it on every platform: a CR directly
// before a LF is dropped, and a byte 0x1A ends reading as the end of the file
// does until the file is repositioned. Positions are byte offsets in the file
// as stored. Reading also stops at `limit`.
// Every field starts at zero, so a record in static storage costs nothing to
// set up and its buffer stays in untouched memory.
struct TextFile {
  bool is_open = false;
  int handle = 0;
  int64_t buffer_offset = 0;  // file offset of buffer[0]
  size_t start = 0;           // next unread byte in buffer
  size_t end = 0;             // end of valid bytes in buffer
  bool limited = false;       // reading ends at `limit` as at the end of file
  int64_t limit = 0;
  bool large_reads = false;   // fill the whole buffer per read (scans)
  bool at_end = false;        // end of file, limit or 0x1A reached
  bool failed = false;        // a read reported an error
  bool scanned = false;       // `special` is known for the bytes from start
  int64_t size = 0;           // bytes as stored when opened
  int64_t modified_time = 0;  // when its data last changed, when opened
  size_t special = 0;         // first CR or 0x1A from start, or where the
                              // scan for one stopped (end, or past a LF)
  char buffer[text_buffer_size];
};

// The offset of the first LF, CR or 0x1A in `size` bytes at `from`, or
// `size`: the reader's search where the C library's memchr is not
// vectorised (musl, Windows). Built on every platform so that every
// platform's tests check it.
size_t find_line_break(const char* from, size_t size);

// Opens `path` for reading at offset 0. False when it cannot be opened.
bool text_open(TextFile& file, const char* path);
void text_close(TextFile& file);

// One character as read, or -1 at the end (see `failed` for errors).
int text_get(TextFile& file);

// The next byte as stored (no CR LF or 0x1A rule), without reading past
// it, or -1 at the end.
int text_peek(TextFile& file);

// Reads up to and including a line feed, at most `max_size` characters, into
// `out` (not terminated); with `out` null the characters are skipped. Returns
// how many characters the piece holds; 0 at the end.
size_t text_read_piece(TextFile& file, char* out, size_t max_size);

// Reads on as text_read_piece(file, nullptr, max_size) would, line after
// line, and writes where each line ends into `ends` (the stored offset
// behind its LF), at most `count` of them; returns how many. Stops before a
// line it leaves to text_read_piece: one that holds a 0x1A, one without a LF
// at the end of the text, and one of max_size bytes or more as stored. A
// scan of the whole file (the index rebuild) goes this way, many lines per
// call, 64 bytes at a time.
size_t text_line_ends(TextFile& file, size_t max_size, int64_t* ends,
                      size_t count);

// Offset in the stored file of the next byte to be read.
int64_t text_position(const TextFile& file);

// Repositions to `offset`; false for a negative offset. Clears the end state.
bool text_seek(TextFile& file, int64_t offset);

// Reading ends at `limit` as it does at the end of the file.
void text_set_limit(TextFile& file, int64_t limit);

// Each read fills the whole buffer: for a scan of the file, where few large
// reads cost less than many small ones. Reads made to reach one line stay
// small, so that they touch few pages.
void text_set_large_reads(TextFile& file, bool large_reads);

// Whether a read reported an error; reading then ended as at the end.
bool text_failed(const TextFile& file);

// Whether the file is open.
bool text_is_open(const TextFile& file);

// The file's size in bytes as stored when it was opened, or -1 when it is
// not open.
int64_t text_file_size(const TextFile& file);

// When the file's data last changed, as seen when it was opened or last
// measured again (file_facts' unit).
int64_t text_modified_time(const TextFile& file);
