#pragma once
// dictorn --import FILE: a collection in the %-separated form of the usual
// console quote tools (quotes separated by lines holding only "%") written
// to standard output in dictorn's form, one quote per line, with a report on
// standard error of what was written and what was skipped, and why.
//
// A quote's lines are joined by carets. A last line "<blank>-- Author" (or
// an em dash), with any indented lines behind it, becomes the attribution.
// A quote whose lines keep a layout of their own (a line that starts with a
// blank, a tab, a run of spaces) is preformatted, its tabs expanded to
// 8-column stops. A caret of the text is escaped. Empty quotes are dropped;
// a quote longer than a quote line may be, or one whose text would read as
// markup that cannot be escaped, is skipped and reported.

#include <stddef.h>

// The longest quote line written, line feed aside: what the index builder
// takes (store/index_builder.h).
constexpr size_t imported_line_limit = 16381;

// Converts the collection at `path`; ends the run, with status 0 when it
// was read and written whole, 1 (and a message on standard error) when the
// file cannot be read or the output cannot be written.
[[noreturn]] void import_collection(const char* path);
