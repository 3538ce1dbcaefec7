#include "run/output.h"

#include <stdio.h>

#include "platform/platform.h"

namespace {

void write_gathered() {
  if (output_used > 0 && !write_standard_output(output_buffer, output_used)) {
    output_failed = true;
  }
  output_used = 0;
}

// Whatever a run leaves gathered goes out as it ends, however it ends: a
// return from main, exit, or a failure's exit.
__attribute__((destructor)) void put_at_exit() { write_gathered(); }

}  // namespace

void put_overflow(const char* bytes, size_t size) {
  write_gathered();
  if (size <= output_buffer_size) {
    memcpy(output_buffer, bytes, size);
    output_used = size;
  } else if (!write_standard_output(bytes, size)) {
    output_failed = true;
  }
}

void put_format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  put_format_list(format, arguments);
  va_end(arguments);
}

void put_format_list(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  size_t room = output_buffer_size - output_used;
  int length = vsnprintf(output_buffer + output_used, room, format, arguments);
  if (length >= 0 && static_cast<size_t>(length) >= room) {
    // Formatted again from the buffer's start: a message longer than the
    // whole buffer is cut there.
    write_gathered();
    length = vsnprintf(output_buffer, output_buffer_size, format, again);
    if (static_cast<size_t>(length) >= output_buffer_size) {
      length = static_cast<int>(output_buffer_size - 1);
    }
  }
  va_end(again);
  if (length > 0) {
    output_used += static_cast<size_t>(length);
  }
}

bool put_flush() {
  write_gathered();
  bool written = !output_failed;
  output_failed = false;
  return written;
}
