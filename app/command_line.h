#pragma once
// The console's command line: options in the long form ("--name VALUE" or
// "--name=VALUE") before the optional quote number. The number itself is
// select/selection's to read, and so is every argument that is neither an
// option nor a number: it gets the usage text, as it always has.

#include "run/state.h"
#include "store/collection.h"

// What the command line chose beyond the filters.
struct CommandLine {
  // The place of the first argument that is not an option, argc when there
  // is none: the quote number, or what gets the usage text.
  int first_argument = 1;
  // --collection NAME: the quote file dictorn-NAME.txt, looked for as
  // dictorn.txt is. Unset until given: a run without it writes nothing
  // here.
  bool collection_given = false;
  char quote_file_name[collection_file_name_size];
};

// Reads the options at the start of `argv`: the filters into
// options.filter, the rest into `line`. --version writes the version and
// ends the run with status 0; --import converts a collection
// (app/collection_import) and ends the run. A bad value, or a filter beside
// a quote number, ends the run with a message.
void read_command_line(int argc, char** argv, RequestOptions& options,
                       CommandLine& line);
