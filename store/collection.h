#pragma once
// Collections: further quote files beside the main one, each named
// dictorn-NAME.txt with its own index, chosen by name.

#include <stddef.h>

// 32: the longest name; the terminator beside.
constexpr size_t collection_name_size = 33;

// "dictorn-" and the longest name and ".txt", the terminator beside.
constexpr size_t collection_file_name_size = 8 + 32 + 4 + 1;

// Whether `name` is a collection's name: 1 to 32 of a-z, 0-9 and '-'. No
// other name is ever looked for, so none leads out of the directory.
bool is_collection_name(const char* name);

// Writes the quote file's name of collection `name`, "dictorn-NAME.txt",
// into `file_name` (`size` bytes). False, with nothing written, when the
// name is not a collection's or the name does not fit.
bool collection_file_name(const char* name, char* file_name, size_t size);
