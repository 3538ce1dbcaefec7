/*
 * Reads the configuration file line by line once open_page_file has opened it as support_file and
 * turned on page mode. Lines starting with "#" are passed over. A line starting with cgiserver
 * sets script_address to what follows the blanks behind it. Any other line draws a notice.
 */
#include "app/configuration.h"

#include <stdio.h>
#include <string.h>

#include "run/report.h"
#include "run/state.h"
#include "store/support_file.h"

namespace {

constexpr char key[] = "cgiserver";
constexpr size_t key_length = sizeof key - 1;

// No byte above 0x7F counts as white space, and the line feed is gone.
bool is_value_white(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool open_page_file(const char* name) {
  if (!open_support_file(name)) {
    return false;
  }
  page_mode = true;
  return true;
}

void read_configuration() {
  while (read_support_line() > 0) {
    char* feed = strchr(line_buffer, '\n');
    if (feed) {
      *feed = '\0';
    }
    if (line_buffer[0] == '#') {
      continue;
    }
    // Only the first key_length bytes are compared, so the value starts right behind the key.
    if (strncmp(line_buffer, key, key_length) == 0) {
      const char* value = line_buffer + key_length;
      while (is_value_white(*value)) {
        ++value;
      }
      // A longer address is cut to the first 255 characters.
      size_t value_length = strnlen(value, script_address_size - 1);
      memcpy(configured_script_address, value, value_length);
      configured_script_address[value_length] = '\0';
      script_address = configured_script_address;
      continue;
    }
    notice("unknown configuration <%s>%s", line_buffer, line_end);
  }
  text_close(support_file);
}
