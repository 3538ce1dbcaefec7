#pragma once
// Rebuilds the index from the quote file in one pass. The new index is
// written under a temporary name and renamed over the old one only when
// complete, so a concurrent run sees the old index or the new one, never a
// part of one.

#include <stddef.h>
#include <stdint.h>

// A line read as text, line feed included, must be shorter than this: it
// holds at most 16,381 characters before its line feed, as the message
// that refuses a longer one says.
constexpr size_t line_limit = 16383;
static_assert(line_limit - 2 == 16381, "the limit the message states");

// The most lines a quote file may have: the index takes 4 bytes a line, so
// it stays within 64 MiB, and the line counter of a scan stays far from
// overflowing.
constexpr int32_t quote_line_limit = 16777216;

// Creates the file the new index is written into. With `keep_when_refused`,
// returns false, with nothing created, when the directory refuses new files
// to this process; ends the run through fail() when it cannot be created
// otherwise. True when created.
bool start_new_index(bool keep_when_refused);

// Writes the index for the open quote file and ends the run: status 0 when
// built, through fail() otherwise.
[[noreturn]] void build_index();

// Writes the index as build_index does, without its message, and returns
// once the new index is in place; the quote file is left open and read to
// its measured end. Ends the run through fail() when it cannot.
void write_index();

// Writes the index as write_index does and opens it afresh, so that the
// run goes on to show a quote. Ends the run through fail() when it cannot.
void rewrite_index();

// Reads the quote file without its index: one pass that counts its lines as
// a rebuild would (quote_count, last_quote) and marks where every
// line_mark_stride-th one starts (line_marks), bounded by the size measured
// before it. Ends the run through fail() as a rebuild's scan does.
void read_without_index();

// Opens the index; one missing or stale is written as write_index does and
// opened afresh, so that the run goes on to show a quote. Ends the run
// through fail() when it cannot.
void refresh_index();
