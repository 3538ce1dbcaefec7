#pragma once
// The console's command line: options in the long form ("--name VALUE" or
// "--name=VALUE") before the optional quote number. The number itself is
// select/selection's to read, and so is every argument that is neither an
// option nor a number: it gets the usage text, as it always has.

#include "run/state.h"

// Reads the options at the start of `argv` into `options`: the filters into
// options.filter. --version writes the version and ends the run with status
// 0; --import converts a collection (app/collection_import) and ends the
// run. A bad value, or a filter beside a quote number, ends the run with a
// message. Returns the place of the first argument that is not an option,
// `argc` when there is none.
int read_command_line(int argc, char** argv, RequestOptions& options);
