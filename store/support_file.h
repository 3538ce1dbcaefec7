#pragma once
// The small text files beside the quote file that shape a run: the
// configuration file and the page templates. They share one record,
// support_file, as only one of them is open at a time.

#include <stddef.h>

// Finds `name` with the file search and opens it as support_file. False when
// it is absent or cannot be opened; ends the run when its path is too long.
bool open_support_file(const char* name);

// Reads support_file's next line with its line feed (or as much of it as
// line_buffer holds: the rest comes as the next line) into line_buffer as a
// terminated text. Returns the piece's length; 0 at the end. A NUL byte in the
// piece ends the text there.
size_t read_support_line();
