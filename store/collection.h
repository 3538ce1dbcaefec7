#pragma once
// Collections: further quote files beside the main one, each named
// dictorn-NAME.txt with its own index, chosen by name.

#include <stddef.h>
#include <stdint.h>

#include "run/state.h"

// "dictorn-", the longest name (collection_name_size) and ".txt", the
// terminator beside.
constexpr size_t collection_file_name_size = 8 + 32 + 4 + 1;

// Whether `name` is a collection's name: 1 to 32 of a-z, 0-9 and '-'. No
// other name is ever looked for, so none leads out of the directory.
bool is_collection_name(const char* name);

// Writes the quote file's name of collection `name`, "dictorn-NAME.txt",
// into `file_name` (`size` bytes). False, with nothing written, when the
// name is not a collection's or the name does not fit.
bool collection_file_name(const char* name, char* file_name, size_t size);

// Opens collection `name`'s quote file, beside the quote file (quote_path,
// open) and in place of it: quote_path and index_path become its own.
// False, with no quote file open, when there is no such file. Ends the run
// when its path does not fit.
bool open_collection(const char* name);

// 100: the most collections a listing holds: the first by name.
constexpr int32_t most_collections = 100;

// The names of the collections beside the quote file (quote_path), sorted
// by name, into `names`: their number (up to most_collections).
int32_t list_collections(char (&names)[most_collections][collection_name_size]);
