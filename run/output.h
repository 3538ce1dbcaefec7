#pragma once
// Standard output. Everything a run writes there is gathered in
// output_buffer and leaves in one write when the run ends (or whenever the
// buffer fills): a page or an answer goes out whole, and each piece costs a
// copy, not a trip through the C library's streams.

#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#include "run/state.h"

// Writes out what is gathered and whatever did not fit.
void put_overflow(const char* bytes, size_t size);

inline void put_bytes(const char* bytes, size_t size) {
  if (size <= output_buffer_size - output_used) {
    memcpy(output_buffer + output_used, bytes, size);
    output_used += size;
  } else {
    put_overflow(bytes, size);
  }
}

// A text up to its NUL (a constant's length is known when compiled).
inline void put_text(const char* text) { put_bytes(text, strlen(text)); }

inline void put_char(char c) {
  if (output_used < output_buffer_size) {
    output_buffer[output_used++] = c;
  } else {
    put_overflow(&c, 1);
  }
}

// printf's formatting, for the messages: what does not fit in what is left
// of the buffer is written after what is gathered.
void put_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void put_format_list(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

// Writes out what is gathered. False when standard output refused some of
// it (closed, a full disk): what is gathered is dropped either way.
bool put_flush();
