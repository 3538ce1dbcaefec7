/*
 * Opens one support file at a time as support_file, found by the file search, then reads it piece
 * by piece into line_buffer as terminated text.
 */
#include "store/support_file.h"

#include "platform/platform.h"
#include "run/report.h"
#include "run/state.h"

bool open_support_file(const char* name) {
  char path[path_size];
  SearchResult result = search_file(name, path);
  if (result == SearchResult::too_long) {
    fail("\npath too long for %s", name);
  }
  return result == SearchResult::found && text_open(support_file, path);
}

size_t read_support_line() {
  size_t length =
      text_read_piece(support_file, line_buffer, line_buffer_size - 1);
  line_buffer[length] = '\0';
  return length;
}
