#include "store/quote_index.h"

#include <stdio.h>
#include <string.h>

#include "run/report.h"
#include "run/state.h"
#include "store/index_builder.h"
#include "store/quote_text.h"

void put_le32(unsigned char* bytes, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  bytes[0] = static_cast<unsigned char>(bits);
  bytes[1] = static_cast<unsigned char>(bits >> 8);
  bytes[2] = static_cast<unsigned char>(bits >> 16);
  bytes[3] = static_cast<unsigned char>(bits >> 24);
}

int32_t get_le32(const unsigned char* bytes) {
  uint32_t bits = static_cast<uint32_t>(bytes[0]) |
                  static_cast<uint32_t>(bytes[1]) << 8 |
                  static_cast<uint32_t>(bytes[2]) << 16 |
                  static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(bits);
}

bool index_path_for(const char* quote, char (&index)[path_size]) {
  size_t length = strlen(quote);
  size_t stem = length;
  // Only a dot in the file name itself starts the extension.
  for (size_t i = length; i > 0; --i) {
    char c = quote[i - 1];
    if (c == '/' || c == '\\') {
      break;
    }
    if (c == '.') {
      stem = i - 1;
      break;
    }
  }
  // Copied, not formatted: every run derives this path.
  constexpr char extension[] = ".ndx";
  if (stem + sizeof extension > static_cast<size_t>(path_size)) {
    return false;
  }
  memcpy(index, quote, stem);
  memcpy(index + stem, extension, sizeof extension);
  return true;
}

// The installed quote file, opened when a console run's search finds none:
// so that an installed program shows a quote from any directory. The data
// directory is named relative to the program's own directory (or in full),
// so that an installation works wherever it is put. Only the quote file (or
// a collection's) is looked for there; the examples beside it bear names no
// search looks for, so a console run stays one. A directory too long for the
// path buffer holds nothing to find.
static bool open_installed_quote_file(const char* file_name) {
  const char* relative = quote_data_directory;
  if (relative[0] == '\0') {
    return false;
  }
  char directory[path_size] = "";
  if (relative[0] != '/') {
    size_t length = program_directory(directory);
    if (length == 0) {
      return false;
    }
    // Each leading ".." takes the last name off the program's directory.
    while (relative[0] == '.' && relative[1] == '.' &&
           (relative[2] == '/' || relative[2] == '\0')) {
      char* slash = strrchr(directory, '/');
      if (!slash) {
        return false;
      }
      slash[slash == directory ? 1 : 0] = '\0';
      relative += relative[2] == '/' ? 3 : 2;
    }
  }
  // The root directory ends in its separator already.
  size_t length = strlen(directory);
  const char* separator = length > 0 && directory[length - 1] != '/' ? "/" : "";
  int written =
      snprintf(quote_path, sizeof quote_path, "%s%s%s%s%s", directory,
               separator, relative, relative[0] != '\0' ? "/" : "", file_name);
  if (written < 0 || written >= path_size ||
      !text_open(quote_file, quote_path)) {
    quote_path[0] = '\0';
    return false;
  }
  return true;
}

void locate_quote_file(const char* file_name) {
  SearchResult result = search_file(file_name, quote_path);
  if (result == SearchResult::too_long) {
    fail("\npath too long for %s", file_name);
  }
  // The installed sample is the console user's: a page or an answer of the
  // quote API comes from the site's own quote file or none.
  if (result == SearchResult::not_found &&
      (output_form != OutputForm::console ||
       !open_installed_quote_file(file_name))) {
    if (strcmp(file_name, quote_file_name) != 0) {
      fail("\ncannot find %s", file_name);
    }
    fail("\ncannot find DICTORN.TXT");
  }
  if (result == SearchResult::found && !text_open(quote_file, quote_path)) {
    fail("\ncannot open %s", quote_path);
  }
  if (!index_path_for(quote_path, index_path)) {
    fail("\npath too long for %s", file_name);
  }
}

int32_t measure_quote_file() {
  int64_t size = text_file_size(quote_file);
  if (size < 0) {
    fail("\nerror reading %s", quote_path);
  }
  if (size > quote_file_size_limit) {
    fail("\n%s is too large (limit 2147483647 bytes)", quote_path);
  }
  return static_cast<int32_t>(size);
}

namespace {

enum class Staleness { none, missing, damaged, size, time };

// Opens the index and judges it against the quote file; `index` holds its
// header when it has one. Ends the run when it cannot be read.
Staleness judge_index(QuoteIndex& index) {
  int64_t index_time = 0;
  index_handle = file_open_read(index_path, nullptr, &index_time);
  // Something other than a file at the index path is not replaced: a
  // rebuild could not rename over a directory, and a FIFO there is someone's.
  if (index_handle == file_not_regular) {
    index_handle = -1;
    fail("\nerror reading %s", index_path);
  }
  if (index_handle < 0) {
    return Staleness::missing;
  }
  unsigned char header[index_header_size];
  int64_t got = file_read_at(index_handle, header, sizeof header, 0);
  if (got < static_cast<int64_t>(sizeof header)) {
    fail("\nerror reading %s", index_path);
  }
  index.quote_count = get_le32(header);
  index.text_size = get_le32(header + 4);
  // A negative count cannot describe a file: treat it as no index at all.
  if (index.quote_count < 0) {
    return Staleness::damaged;
  }
  if (measure_quote_file() != index.text_size) {
    return Staleness::size;
  }
  // A rebuild gives the index the quote file's time as it began its scan, so
  // a later time means an edit that kept the size.
  return text_modified_time(quote_file) > index_time ? Staleness::time
                                                     : Staleness::none;
}

// Looks taken again when the directory no longer holds what a run judged:
// enough for runs that rebuild at once, where each rename is a change.
constexpr int judging_attempts = 4;

}  // namespace

void close_index() {
  if (index_handle >= 0) {
    file_close(index_handle);
    index_handle = -1;
  }
}

namespace {

// The index cannot serve, for the reason `stale` gives; the directory is
// pinned. A CGI run whose directory refuses a new index reads the quote file
// itself from now on, and says so in the server's log (true). Otherwise a
// rebuild follows (false), its new index already started in a CGI run.
bool replace_index(Staleness stale) {
  close_index();
  if (output_form != OutputForm::console && !start_new_index(true)) {
    read_without_index();
    log_line(
        "%s is out of date and cannot be rebuilt here; run "
        "dictorn-reindex",
        index_path);
    return true;
  }
  if (stale == Staleness::size) {
    notice("\ntext file size difference\n");
  }
  return false;
}

}  // namespace

bool open_index() {
  QuoteIndex index;
  for (int attempt = 1;; ++attempt) {
    Staleness stale = judge_index(index);
    if (stale == Staleness::none) {
      break;
    }
    // A rebuild follows: the directory it works in is pinned now. It must
    // hold the quote file and the index (or no index) the run judged; else a
    // path led elsewhere meanwhile, or another run replaced the index, and
    // the judging starts again.
    if (directory_pin(index_path, quote_path, quote_file.handle,
                      index_handle) == PinResult::changed) {
      close_index();
      if (attempt < judging_attempts) {
        continue;
      }
      fail("\n%s changed while it was indexed", quote_path);
    }
    return replace_index(stale);
  }
  quote_count = index.quote_count;
  last_quote = quote_count - 1;
  return true;
}

namespace {

// Reads `size` bytes of the index's table from quote k's entry on.
void read_index_entries(int32_t k, unsigned char* entries, size_t size) {
  int64_t at = static_cast<int64_t>(index_header_size) +
               static_cast<int64_t>(index_entry_size) * k;
  if (at < 0) {
    fail("\nerror seeking %s", index_path);
  }
  if (file_read_at(index_handle, entries, size, at) <
      static_cast<int64_t>(size)) {
    fail("\nerror reading %s", index_path);
  }
}

}  // namespace

void seek_quote(int32_t k) {
  unsigned char entry[index_entry_size];
  read_index_entries(k, entry, sizeof entry);
  if (!text_seek(quote_file, get_le32(entry))) {
    fail("\nerror seeking %s", quote_path);
  }
}

namespace {

// Positions the quote file at `offset` when a line starts there: at the
// file's start, or just behind a line feed. The byte looked at comes in
// the read that fetches the line itself.
bool line_starts_at(int32_t offset) {
  if (offset <= 0) {
    return offset == 0 && text_seek(quote_file, 0);
  }
  // The byte as stored: a CR LF's LF, not the CR before it.
  text_seek(quote_file, offset - 1);
  return text_peek(quote_file) == '\n' && text_seek(quote_file, offset);
}

// Line k of a quote file read without an index: from the mark before it,
// on over the lines between (fewer than the stride).
void seek_marked_line(int32_t k) {
  text_seek(quote_file, line_marks[k / line_mark_stride]);
  for (int32_t skipped = k % line_mark_stride; skipped > 0; --skipped) {
    text_read_piece(quote_file, nullptr, line_limit);
  }
}

// The index open proved stale at a quote. A console run and the page
// rebuild it, and end; the quote API writes it without a word and opens it,
// and a CGI run whose directory refuses a new index reads the quote file
// itself. Where another run has replaced the index meanwhile, that index is
// judged.
void index_proved_stale() {
  PinResult pin =
      directory_pin(index_path, quote_path, quote_file.handle, index_handle);
  if (pin == PinResult::changed) {
    close_index();
    if (open_index()) {
      return;
    }
  } else if (replace_index(Staleness::time)) {
    return;
  }
  if (output_form != OutputForm::api) {
    build_index();
  }
  rewrite_index();
}

}  // namespace

bool read_quote(int32_t k, bool& preformatted) {
  if (line_mark_stride > 0) {
    seek_marked_line(k);
    preformatted = read_quote_text();
    return true;
  }
  // The quote's entry and the next: where its line starts and where the
  // line behind it (or the end of the file) does.
  unsigned char entries[2 * index_entry_size];
  read_index_entries(k, entries, sizeof entries);
  int32_t start = get_le32(entries);
  int32_t end = get_le32(entries + index_entry_size);
  // Only a whole line of the file as it is now is a quote. An edit that
  // kept the file's size and its index's time (a copy that kept the
  // times, a file system that keeps whole seconds) moved the lines.
  int first =
      end > start && line_starts_at(start) ? read_first_character() : -1;
  if (first >= 0) {
    preformatted = read_quote_rest(first);
    if (text_position(quote_file) == end) {
      return true;
    }
  }
  if (text_failed(quote_file)) {
    fail("\nerror reading %s", quote_path);
  }
  index_proved_stale();
  return false;
}

bool read_next_quote(bool& preformatted) {
  int first = read_first_character();
  if (first >= 0) {
    preformatted = read_quote_rest(first);
    return true;
  }
  if (text_failed(quote_file) || line_mark_stride > 0) {
    fail("\nerror reading %s", quote_path);
  }
  index_proved_stale();
  return false;
}
