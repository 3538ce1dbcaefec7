#include "store/index_builder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "run/output.h"
#include "run/report.h"
#include "run/state.h"
#include "store/quote_index.h"

namespace {

// 4096: progress texts gathered before they are handed to the C library.
constexpr size_t progress_chunk_size = 4096;

// 16: the longest progress text, "\rline " and the ten digits of a 32-bit
// count.
constexpr size_t progress_text_most = 16;

// "\rline N" for the console, with N kept as text and counted up in place:
// one progress line per quote line must cost little beside the scan.
struct Progress {
  char text[32] = "\rline 0";
  size_t length = 7;
  // Texts not yet written: one copy into the output for many lines.
  char pending[progress_chunk_size];
  size_t pending_size = 0;
};

void flush_progress(Progress& progress) {
  put_bytes(progress.pending, progress.pending_size);
  progress.pending_size = 0;
}

void count_up(Progress& progress) {
  size_t i = progress.length;
  while (i > 6 && progress.text[i - 1] == '9') {
    progress.text[--i] = '0';
  }
  if (i > 6) {
    ++progress.text[i - 1];
    return;
  }
  // All nines: one more digit, a leading 1.
  memmove(progress.text + 7, progress.text + 6, progress.length - 6);
  progress.text[6] = '1';
  ++progress.length;
}

// Index bytes are gathered in line_buffer, which the builder has to itself:
// it skips over lines without copying them. The progress text gathered so
// far goes out first, so that a failure's message follows it.
struct IndexWriter {
  int handle = -1;
  size_t pending_size = 0;
  // Bytes written since storing them was last started.
  size_t unstored = 0;
  Progress progress;
};

// The table is handed to storage a megabyte at a time while the scan goes
// on, so that the sync before the new index replaces the old one waits for
// the last part only.
constexpr size_t writeback_step = 1 << 20;

void flush_entries(IndexWriter& writer) {
  flush_progress(writer.progress);
  if (!file_write(writer.handle, line_buffer, writer.pending_size)) {
    fail("\nerror writing %s", index_path);
  }
  writer.unstored += writer.pending_size;
  writer.pending_size = 0;
  if (writer.unstored >= writeback_step) {
    file_start_writeback(writer.handle);
    writer.unstored = 0;
  }
}

void put_field(IndexWriter& writer, int32_t value) {
  if (writer.pending_size + index_entry_size > line_buffer_size) {
    flush_entries(writer);
  }
  put_le32(reinterpret_cast<unsigned char*>(line_buffer) + writer.pending_size,
           value);
  writer.pending_size += index_entry_size;
}

// Counts a line, and on the console shows the count in the progress text.
void count_line(int32_t& counter, Progress& progress) {
  ++counter;
  if (output_form == OutputForm::console) {
    count_up(progress);
    // A copy of a fixed size is a few moves; one of the text's own length a
    // call of the C library's (with musl, a string instruction that takes
    // long to start).
    if (progress.pending_size + progress_text_most > sizeof progress.pending) {
      flush_progress(progress);
    }
    memcpy(progress.pending + progress.pending_size, progress.text,
           progress_text_most);
    progress.pending_size += progress.length;
  }
}

// Ends the run when a line beyond the most an index may describe was read;
// its progress text first, as the scan wrote it.
void check_line_count(int32_t counter, Progress& progress) {
  if (counter > quote_line_limit) {
    flush_progress(progress);
    fail("\n%s has too many lines", quote_path);
  }
}

// 512: lines the reader finds per call in a scan; their ends take 4 KiB
// of the stack.
constexpr size_t line_batch = 512;

// Reads over the quote file's next line; its length with its line feed, 0
// at the end. Ends the run at a line longer than the limit.
inline size_t next_line_length() {
  size_t length = text_read_piece(quote_file, nullptr, line_limit);
  if (length == line_limit) {
    fail(" too long in %s (limit 16381 characters)", quote_path);
  }
  return length;
}

// Fresh names tried when one is taken.
constexpr int temporary_index_attempts = 4;

}  // namespace

// Creates the new index under a temporary name in the index's directory:
// the index path behind random digits, so that no one can place a file or a
// link at the name beforehand, and exclusively, so that whatever does stand
// there is never opened.
bool start_new_index(bool keep_when_refused) {
  // Pinned first, unless open_index did: the quote file must be the one its
  // directory holds, and every name below is made in that directory,
  // whatever its path names by then.
  PinResult pin = directory_pinned()
                      ? PinResult::pinned
                      : directory_pin(index_path, quote_path, quote_file.handle,
                                      path_not_checked);
  if (pin == PinResult::changed) {
    fail("\n%s changed while it was indexed", quote_path);
  }
  // Read no wider than the quote file: the index tells its line count and
  // every line's length.
  FileFacts quote_facts;
  bool refused = pin == PinResult::refused;
  bool known =
      pin == PinResult::pinned && file_facts(quote_file.handle, quote_facts);
  for (int attempt = 0; known && attempt < temporary_index_attempts && !refused;
       ++attempt) {
    uint64_t bits = unpredictable_bits();
    int written = snprintf(pending_index_path, sizeof pending_index_path,
                           "%s.%08lx%08lx.tmp", index_path,
                           static_cast<unsigned long>(bits >> 32),
                           static_cast<unsigned long>(bits & 0xffffffffu));
    if (written < 0 ||
        static_cast<size_t>(written) >= sizeof pending_index_path) {
      break;
    }
    int handle =
        file_create_temporary(pending_index_path, quote_facts.permissions);
    if (handle >= 0) {
      return true;
    }
    // Another name would be refused as well.
    refused = handle == file_refused;
  }
  // Nothing of ours stands at the name: a failure must not remove it.
  pending_index_path[0] = '\0';
  directory_unpin();
  if (refused && keep_when_refused) {
    return false;
  }
  fail("\ncannot open new %s", index_path);
}

namespace {

// Makes the complete temporary index the index: stored first, so that after
// a power loss the name holds the old index or the whole new one, then
// renamed over the old one, and the rename itself stored.
void commit_index(int handle) {
  if (!file_sync(handle)) {
    fail("\nerror writing %s", index_path);
  }
  if (!temporary_file_close()) {
    fail("\nerror writing %s", index_path);
  }
  if (!temporary_file_rename(index_path)) {
    fail("\nerror writing %s", index_path);
  }
  pending_index_path[0] = '\0';
  temporary_file_settled();
  if (!temporary_directory_sync(index_path)) {
    fail("\nerror writing %s", index_path);
  }
}

// An index must describe the file whose size it stores: the scan ended at
// that size, or at a 0x1A that ends the text before it, and the file is not
// shorter now. A file cut short during the scan (an editor saving in place)
// and filled again would otherwise leave an index of part of it. A file
// that grew still begins with the bytes indexed, and the next run rebuilds
// for its new size.
void check_scan_end(int32_t text_size, int64_t end_offset) {
  constexpr unsigned char end_of_text = 0x1A;
  unsigned char at_end = 0;
  FileFacts now;
  if ((end_offset != text_size &&
       (file_read_at(quote_file.handle, &at_end, 1, end_offset) != 1 ||
        at_end != end_of_text)) ||
      !file_facts(quote_file.handle, now) || now.size < text_size) {
    fail("\n%s changed while it was indexed", quote_path);
  }
}

// Writes the header with a placeholder count and a table entry for each line
// of the measured quote file, and the end entry. Returns the line count.
int32_t scan_quote_file(IndexWriter& writer) {
  // Placeholder count: negative, so an index that somehow kept it would be
  // rebuilt rather than used.
  put_field(writer, -1);
  int32_t text_size = measure_quote_file();
  put_field(writer, text_size);

  // Scan only the bytes that were measured, so that the index describes
  // exactly the file of size text_size even while the file grows.
  text_seek(quote_file, 0);
  text_set_limit(quote_file, text_size);
  text_set_large_reads(quote_file, true);

  Progress& progress = writer.progress;
  int32_t counter = 0;
  int64_t end_offset = 0;
  // Each line is counted, shown in the progress text and given its entry
  // (where it starts); the lines the reader finds in batches first, then one
  // read as a piece: one it leaves to that (a 0x1A, the end of the text, a
  // long line), or the end.
  int64_t ends[line_batch];
  for (;;) {
    int64_t start = text_position(quote_file);
    size_t found = text_line_ends(quote_file, line_limit, ends, line_batch);
    for (size_t i = 0; i < found; ++i) {
      count_line(counter, progress);
      put_field(writer, static_cast<int32_t>(start));
      start = ends[i];
      check_line_count(counter, progress);
    }
    count_line(counter, progress);
    end_offset = text_position(quote_file);
    put_field(writer, static_cast<int32_t>(end_offset));
    // A line too long ends the run with a message behind the progress text.
    flush_progress(progress);
    if (next_line_length() == 0) {
      break;
    }
    check_line_count(counter, progress);
  }
  flush_progress(progress);
  if (text_failed(quote_file)) {
    fail("\nerror reading %s", quote_path);
  }
  check_scan_end(text_size, end_offset);
  flush_entries(writer);
  // The last pass found the end of the file, not a line.
  return counter - 1;
}

// Writes the true count over the placeholder.
void write_count(const IndexWriter& writer, int32_t quote_total) {
  unsigned char count[index_entry_size];
  put_le32(count, quote_total);
  if (!file_write_at(writer.handle, count, sizeof count, 0)) {
    fail("\nerror writing total lines to %s", index_path);
  }
}

}  // namespace

void build_index() {
  put_format("\nre-building index file %s\n", index_path);
  write_index();
  text_close(quote_file);
  put_flush();
  exit(0);
}

void write_index() {
  if (temporary_file_handle() < 0) {
    start_new_index(false);
  }
  IndexWriter writer;
  writer.handle = temporary_file_handle();
  write_count(writer, scan_quote_file(writer));
  // The quote file's time as it was measured before the scan: an edit made
  // since is later and makes the next run build again. Where the time cannot
  // be set the index keeps its own, later one, and is not rebuilt again.
  file_set_modified_time(writer.handle, text_modified_time(quote_file));
  commit_index(writer.handle);
}

void rewrite_index() {
  write_index();
  // The builder read the quote file to its measured end: start afresh.
  text_close(quote_file);
  if (!text_open(quote_file, quote_path)) {
    fail("\ncannot open %s", quote_path);
  }
  if (!open_index()) {
    fail("\n%s changed while it was indexed", quote_path);
  }
}

void refresh_index() {
  if (!open_index()) {
    rewrite_index();
  }
}

void read_without_index() {
  // Every line's start is seen once; a mark is kept for every stride-th,
  // and when the marks run out every other one goes and the stride doubles.
  int32_t text_size = measure_quote_file();
  text_seek(quote_file, 0);
  text_set_limit(quote_file, text_size);
  text_set_large_reads(quote_file, true);
  int32_t stride = 1;
  size_t marks = 0;
  int32_t count = 0;
  for (;; ++count) {
    int64_t line_start = text_position(quote_file);
    if (next_line_length() == 0) {
      break;
    }
    // The index a rebuild would write refuses as many lines.
    if (count >= quote_line_limit) {
      fail("\n%s has too many lines", quote_path);
    }
    if (count % stride != 0) {
      continue;
    }
    if (marks == line_mark_count) {
      for (size_t i = 0; i < line_mark_count / 2; ++i) {
        line_marks[i] = line_marks[2 * i];
      }
      marks = line_mark_count / 2;
      stride *= 2;
      if (count % stride != 0) {
        continue;
      }
    }
    line_marks[marks++] = static_cast<int32_t>(line_start);
  }
  if (text_failed(quote_file)) {
    fail("\nerror reading %s", quote_path);
  }
  text_set_large_reads(quote_file, false);
  line_mark_stride = stride;
  quote_count = count;
  last_quote = count - 1;
}
