/*
 * Checks collection names and builds each one's quote file name by joining a fixed prefix, the
 * name and a suffix. collection_file_name calls is_collection_name first, so only names of a-z,
 * 0-9 and '-' ever reach the copies.
 */
#include "store/collection.h"

#include <string.h>

namespace {

constexpr char file_prefix[] = "dictorn-";
constexpr char file_suffix[] = ".txt";

// 8 prefix bytes plus 32 name characters plus the 5 bytes of ".txt" with its terminator make 45.
static_assert(collection_file_name_size == sizeof file_prefix - 1 +
                                               collection_name_size - 1 +
                                               sizeof file_suffix);

}  // namespace

bool is_collection_name(const char* name) {
  size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    char c = name[length];
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    // The 33rd character (length 32) makes length + 1 reach 33, so at most 32 characters pass.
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
  // sizeof file_suffix counts its terminator, so `size` must also hold the final null.
  if (prefix + length + sizeof file_suffix > size) {
    return false;
  }
  // Copied, not formatted: a collection's request derives this name.
  memcpy(file_name, file_prefix, prefix);
  memcpy(file_name + prefix, name, length);
  // Copying the suffix with its terminator ends the string.
  memcpy(file_name + prefix + length, file_suffix, sizeof file_suffix);
  return true;
}
