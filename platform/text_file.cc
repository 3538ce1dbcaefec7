// The text reader shared by every platform: the CR LF and 0x1A rules live
// here once, over the backend's raw positioned reads.

#include <string.h>

#include "platform/platform.h"

namespace {

constexpr char end_of_text = 0x1A;

// A read made to reach one line ends where a memory page of the buffer ends,
// so that it touches the page the record's fields share with the buffer's
// start, not the next one too. The least it reads is a quarter page.
size_t small_read_size(const TextFile& file) {
  uintptr_t at = reinterpret_cast<uintptr_t>(file.buffer + file.end);
  size_t wanted = text_small_read_size - at % text_small_read_size;
  return wanted < text_small_read_size / 4 ? wanted + text_small_read_size
                                           : wanted;
}

// Keeps the unread bytes and reads more behind them. False when nothing more
// can be read (end of file, the limit, or an error).
bool fill(TextFile& file) {
  if (file.at_end) {
    return false;
  }
  if (file.start > 0) {
    size_t kept = file.end - file.start;
    memmove(file.buffer, file.buffer + file.start, kept);
    file.buffer_offset += static_cast<int64_t>(file.start);
    file.end = kept;
    file.start = 0;
    file.scanned = false;
  }
  size_t wanted = file.large_reads ? text_buffer_size : small_read_size(file);
  if (wanted > text_buffer_size - file.end) {
    wanted = text_buffer_size - file.end;
  }
  int64_t offset = file.buffer_offset + static_cast<int64_t>(file.end);
  if (file.limited) {
    int64_t left = file.limit - offset;
    if (left <= 0) {
      file.at_end = true;
      return false;
    }
    if (static_cast<uint64_t>(left) < wanted) {
      wanted = static_cast<size_t>(left);
    }
  }
  int64_t got =
      file_read_at(file.handle, file.buffer + file.end, wanted, offset);
  if (got <= 0) {
    file.failed = got < 0;
    file.at_end = true;
    return false;
  }
  file.end += static_cast<size_t>(got);
  file.scanned = false;
  // A short read has reached the end: asking again would only return 0.
  if (static_cast<size_t>(got) < wanted) {
    file.at_end = true;
  }
  return true;
}

// glibc's memchr is built for the processor it runs on (32 bytes at a time
// where AVX2 is present) and there beats the portable scan below even at
// one pass per byte sought: the reader keeps to it on glibc. musl's and
// the Windows C library's go a word or a byte at a time.
#if defined(__GLIBC__)
constexpr bool vectorised_memchr = true;
#else
constexpr bool vectorised_memchr = false;
#endif

// Finds the first CR or 0x1A at or after `start`. Both are rare in a quote
// file, so a scan of the file looks for them once per buffer rather than once
// per line. A read of one line looks no further than its LF: the rest of a
// small read goes unused, and a C library's memchr may go a word at a time.
void find_special(TextFile& file) {
  const char* from = file.buffer + file.start;
  size_t size = file.end - file.start;
  if (!file.large_reads) {
    const void* lf = memchr(from, '\n', size);
    if (lf) {
      size = static_cast<size_t>(static_cast<const char*>(lf) - from) + 1;
    }
  }
  const void* cr = memchr(from, '\r', size);
  if (cr) {
    size = static_cast<size_t>(static_cast<const char*>(cr) - from);
  }
  const void* eot = memchr(from, end_of_text, size);
  if (eot) {
    size = static_cast<size_t>(static_cast<const char*>(eot) - from);
  }
  file.special = file.start + size;
  file.scanned = true;
}

// Whether `special` still tells where the next CR or 0x1A is: no byte before
// it is one, and it is one unless it is where a scan stopped.
bool special_known(const TextFile& file) {
  if (!file.scanned || file.special < file.start) {
    return false;
  }
  char c = file.buffer[file.start];
  return file.special > file.start || c == '\r' || c == end_of_text;
}

// The plain bytes of `window` from start, by memchr: the LF searched in
// each line, CR and 0x1A once per buffer.
size_t plain_by_memchr(TextFile& file, size_t window) {
  if (!special_known(file)) {
    find_special(file);
  }
  size_t span = file.special - file.start;
  if (span > window) {
    span = window;
  }
  const char* from = file.buffer + file.start;
  const void* lf = memchr(from, '\n', span);
  return lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) : span;
}

// Whether the CR at buffer[start] is directly followed by a LF. May read.
bool cr_before_lf(TextFile& file) {
  if (file.start + 1 == file.end && !fill(file)) {
    return false;
  }
  return file.buffer[file.start + 1] == '\n';
}

// One bit per byte of a block of 16 marked 0xFF, the first byte's lowest.
// SSE2 (every x86-64 processor) gathers them in one instruction; elsewhere
// the portable word arithmetic of platform.h does.
inline uint32_t marked_bits16(Bytes16 marks) {
#if defined(__SSE2__)
  typedef char Chars16 __attribute__((vector_size(16)));
  return static_cast<uint32_t>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(marks)));
#else
  Words2 words = reinterpret_cast<Words2>(marks);
  return marked_bits(words[0]) | marked_bits(words[1]) << 8;
#endif
}

// One bit per byte of the 32 at `from` that lies below 0x1B, where LF, CR
// and 0x1A lie, the first byte's lowest.
inline uint32_t low_bytes(const char* from) {
  constexpr unsigned char above = end_of_text + 1;
  Bytes16 first;
  Bytes16 second;
  load_bytes16(first, from);
  load_bytes16(second, from + 16);
  return marked_bits16(reinterpret_cast<Bytes16>(first < above)) |
         marked_bits16(reinterpret_cast<Bytes16>(second < above)) << 16;
}

// One bit per byte of the 64 at `from` that is a LF or a 0x1A: where a line
// may end, and where the text does.
inline uint64_t line_end_bytes(const char* from) {
  uint64_t bits = 0;
  for (int block = 0; block < 4; ++block) {
    Bytes16 bytes;
    load_bytes16(bytes, from + 16 * block);
    Bytes16 marks =
        reinterpret_cast<Bytes16>((bytes == '\n') | (bytes == end_of_text));
    bits |= static_cast<uint64_t>(marked_bits16(marks)) << (16 * block);
  }
  return bits;
}

bool is_line_break(char c) {
  return c == '\n' || c == '\r' || c == end_of_text;
}

// The offset of the first LF, CR or 0x1A in `size` bytes at `from`, or
// `size`: the three bytes the reader treats apart, found in one pass. A C
// library's memchr finds one byte per pass, and on some (musl) goes only a
// word at a time; a quote line is short, so a call per byte sought would
// cost more than the search. All three are below 0x1B, as text's other
// bytes seldom are (a tab): 64 bytes at a time are tested for one such
// byte (a line of a hundred takes two steps, not four), then 32, and only a
// byte found is looked at. Inlined, as the call would cost as much as a
// line's search.
__attribute__((always_inline)) inline size_t line_break_at(const char* from,
                                                           size_t size) {
  size_t at = 0;
  while (at + 64 <= size) {
    uint64_t bits = low_bytes(from + at) |
                    static_cast<uint64_t>(low_bytes(from + at + 32)) << 32;
    if (bits == 0) {
      at += 64;
      continue;
    }
    at += static_cast<size_t>(__builtin_ctzll(bits));
    if (is_line_break(from[at])) {
      return at;
    }
    ++at;  // a tab or another control: look on behind it
  }
  while (at + 32 <= size) {
    uint32_t bits = low_bytes(from + at);
    if (bits == 0) {
      at += 32;
      continue;
    }
    at += static_cast<size_t>(__builtin_ctz(bits));
    if (is_line_break(from[at])) {
      return at;
    }
    ++at;  // a tab or another control: look on behind it
  }
  while (at < size && !is_line_break(from[at])) {
    ++at;
  }
  return at;
}

}  // namespace

// The search on its own, for the tests; the reader has it inlined.
size_t find_line_break(const char* from, size_t size) {
  return line_break_at(from, size);
}

bool text_open(TextFile& file, const char* path) {
  int handle = file_open_read(path, &file.size, &file.modified_time);
  if (handle < 0) {
    return false;
  }
  file.is_open = true;
  file.handle = handle;
  file.buffer_offset = 0;
  file.start = 0;
  file.end = 0;
  file.limited = false;
  file.limit = 0;
  file.large_reads = false;
  file.at_end = false;
  file.failed = false;
  file.scanned = false;
  return true;
}

void text_set_limit(TextFile& file, int64_t limit) {
  file.limited = true;
  file.limit = limit;
}

void text_set_large_reads(TextFile& file, bool large_reads) {
  file.large_reads = large_reads;
}

bool text_failed(const TextFile& file) { return file.failed; }

bool text_is_open(const TextFile& file) { return file.is_open; }

int64_t text_file_size(const TextFile& file) {
  return file.is_open ? file.size : -1;
}

int64_t text_modified_time(const TextFile& file) { return file.modified_time; }

void text_close(TextFile& file) {
  if (file.is_open) {
    file_close(file.handle);
  }
  file.is_open = false;
}

int text_get(TextFile& file) {
  unsigned char c = 0;
  return text_read_piece(file, reinterpret_cast<char*>(&c), 1) == 1 ? c : -1;
}

int text_peek(TextFile& file) {
  if (file.start == file.end && !fill(file)) {
    return -1;
  }
  return static_cast<unsigned char>(file.buffer[file.start]);
}

size_t text_read_piece(TextFile& file, char* out, size_t max_size) {
  size_t count = 0;
  while (count < max_size) {
    if (file.start == file.end && !fill(file)) {
      break;
    }
    // Copy plain bytes in bulk, up to the first LF, CR or 0x1A.
    size_t window = file.end - file.start;
    if (window > max_size - count) {
      window = max_size - count;
    }
    const char* from = file.buffer + file.start;
    size_t plain = vectorised_memchr ? plain_by_memchr(file, window)
                                     : line_break_at(from, window);
    if (out) {
      memcpy(out + count, from, plain);
    }
    count += plain;
    file.start += plain;
    if (plain == window) {
      continue;  // the window held only plain bytes
    }
    char c = file.buffer[file.start];
    if (c == end_of_text) {
      file.at_end = true;
      break;
    }
    if (c == '\r' && cr_before_lf(file)) {
      ++file.start;  // the LF comes next
      c = '\n';
    }
    if (out) {
      out[count] = c;
    }
    ++count;
    ++file.start;
    if (c == '\n') {
      break;
    }
  }
  return count;
}

size_t text_line_ends(TextFile& file, size_t max_size, int64_t* ends,
                      size_t count) {
  size_t found = 0;
  size_t line = file.start;  // where the line being looked at starts
  size_t at = file.start;    // where the search goes on
  while (found < count) {
    if (at + 64 > file.end) {
      // Fewer than 64 bytes left: the unread ones go to the front, more
      // behind them. At the end of the text the rest is looked at byte by
      // byte.
      size_t looked = at - line;
      file.start = line;
      bool more = fill(file);
      line = file.start;
      at = line + looked;
      if (more) {
        continue;
      }
      for (; at < file.end && found < count; ++at) {
        char c = file.buffer[at];
        if (c == end_of_text || (c == '\n' && at + 1 - line >= max_size)) {
          break;
        }
        if (c == '\n') {
          ends[found++] = file.buffer_offset + static_cast<int64_t>(at + 1);
          line = at + 1;
        }
      }
      break;
    }
    uint64_t bits = line_end_bytes(file.buffer + at);
    for (; bits != 0; bits &= bits - 1) {
      size_t end = at + static_cast<size_t>(__builtin_ctzll(bits)) + 1;
      if (file.buffer[end - 1] == end_of_text || end - line >= max_size) {
        file.start = line;
        file.scanned = false;
        return found;
      }
      ends[found++] = file.buffer_offset + static_cast<int64_t>(end);
      line = end;
      if (found == count) {
        break;
      }
    }
    if (found == count) {
      break;
    }
    at += 64;
    if (at - line >= max_size) {
      break;  // a line as long as a piece may be: read as a piece
    }
  }
  file.start = line;
  file.scanned = false;
  return found;
}

int64_t text_position(const TextFile& file) {
  return file.buffer_offset + static_cast<int64_t>(file.start);
}

bool text_seek(TextFile& file, int64_t offset) {
  if (offset < 0) {
    return false;
  }
  file.at_end = false;
  file.scanned = false;
  if (offset >= file.buffer_offset &&
      offset <= file.buffer_offset + static_cast<int64_t>(file.end)) {
    file.start = static_cast<size_t>(offset - file.buffer_offset);
    return true;
  }
  file.buffer_offset = offset;
  file.start = 0;
  file.end = 0;
  return true;
}
