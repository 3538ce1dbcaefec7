#include "store/collection.h"

#include <string.h>

#include "platform/platform.h"
#include "run/report.h"
#include "store/quote_index.h"

namespace {

constexpr char file_prefix[] = "dictorn-";
constexpr char file_suffix[] = ".txt";

static_assert(collection_file_name_size == sizeof file_prefix - 1 +
                                               collection_name_size - 1 +
                                               sizeof file_suffix);

}  // namespace

bool is_collection_name(const char* name) {
  size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    char c = name[length];
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed || length + 1 >= collection_name_size) {
      return false;
    }
  }
  return length > 0;
}

bool collection_file_name(const char* name, char* file_name, size_t size) {
  if (!is_collection_name(name)) {
    return false;
  }
  size_t prefix = sizeof file_prefix - 1;
  size_t length = strlen(name);
  if (prefix + length + sizeof file_suffix > size) {
    return false;
  }
  // Copied, not formatted: a collection's request derives this name.
  memcpy(file_name, file_prefix, prefix);
  memcpy(file_name + prefix, name, length);
  memcpy(file_name + prefix + length, file_suffix, sizeof file_suffix);
  return true;
}

bool open_collection(const char* name) {
  char file_name[collection_file_name_size];
  if (!collection_file_name(name, file_name, sizeof file_name)) {
    return false;
  }
  text_close(quote_file);
  // The quote file's directory, then the collection's file name.
  size_t directory = strlen(quote_path);
  while (directory > 0 && quote_path[directory - 1] != '/' &&
         quote_path[directory - 1] != '\\') {
    --directory;
  }
  size_t length = strlen(file_name);
  if (directory + length >= sizeof quote_path) {
    fail("\npath too long for %s", file_name);
  }
  memcpy(quote_path + directory, file_name, length + 1);
  if (!index_path_for(quote_path, index_path)) {
    fail("\npath too long for %s", file_name);
  }
  return text_open(quote_file, quote_path);
}

int32_t list_collections(
    char (&names)[most_collections][collection_name_size]) {
  int32_t count = 0;
  if (!listing_open(quote_path)) {
    return 0;
  }
  constexpr size_t prefix = sizeof file_prefix - 1;
  constexpr size_t suffix = sizeof file_suffix - 1;
  char entry[path_size];
  while (listing_next(entry)) {
    size_t length = strlen(entry);
    if (length <= prefix + suffix ||
        length - prefix - suffix >= collection_name_size ||
        memcmp(entry, file_prefix, prefix) != 0 ||
        memcmp(entry + length - suffix, file_suffix, suffix) != 0) {
      continue;
    }
    char name[collection_name_size];
    memcpy(name, entry + prefix, length - prefix - suffix);
    name[length - prefix - suffix] = '\0';
    if (!is_collection_name(name)) {
      continue;
    }
    // Kept in order as they come: the last one drops out when all places
    // are taken.
    int32_t at = count;
    while (at > 0 && strcmp(names[at - 1], name) > 0) {
      --at;
    }
    if (at == most_collections) {
      continue;
    }
    int32_t last = count < most_collections ? count : most_collections - 1;
    for (int32_t i = last; i > at; --i) {
      memcpy(names[i], names[i - 1], collection_name_size);
    }
    memcpy(names[at], name, collection_name_size);
    count = count < most_collections ? count + 1 : count;
  }
  listing_close();
  return count;
}
