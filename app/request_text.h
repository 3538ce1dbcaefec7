#pragma once
// Reading what a web server hands a CGI program: its environment entries,
// and numbers written in the query string or the path.

#include <stddef.h>
#include <stdint.h>

// Whether `text` starts with `prefix`. Each run looks at every variable of
// its environment this way: a byte loop that stops at the first difference
// costs a few instructions where a library call costs a hundred.
template <size_t size>
bool has_prefix(const char* text, const char (&prefix)[size]) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (text[i] != prefix[i]) {
      return false;
    }
  }
  return true;
}

// Sets `value` to what follows `name` ("NAME=") when the environment entry
// `entry` starts with it.
template <size_t size>
void read_entry(const char* entry, const char (&name)[size],
                const char*& value) {
  if (has_prefix(entry, name)) {
    value = entry + size - 1;
  }
}

// Leading white space, a sign, then digits up to the first non-digit; no
// digits give 0.
int32_t parse_next_value(const char* text);
