/*
 * Checks which collection names are accepted and the file name each maps to: an accepted name
 * becomes "dictorn-<name>.txt", while a refused name, or a buffer too small for the result, leaves
 * the output buffer as it was.
 */
#include "store/collection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Collection, NamesAndFileNames) {
  // Thirty-two characters is the longest name accepted; one more is refused.
  const std::string longest(32, 'z');
  const struct {
    std::string name;
    const char* file_name;  // null: no collection's name
  } cases[] = {
      {"humor", "dictorn-humor.txt"},
      {"a", "dictorn-a.txt"},
      {"old-sayings-2", "dictorn-old-sayings-2.txt"},
      {"-", "dictorn--.txt"},
      {longest, "dictorn-zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz.txt"},
      {longest + "z", nullptr},
      {"", nullptr},
      {"Humor", nullptr},
      {"../x", nullptr},
      {"..", nullptr},
      {"a.b", nullptr},
      {"a/b", nullptr},
      {"a\\b", nullptr},
      {"%2e%2e", nullptr},
      {"a b", nullptr},
      {"a_b", nullptr},
      {"caf\xC3\xA9", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_collection_name(c.name.c_str()), c.file_name != nullptr);
    // Prefilled so that a refusal can be seen to write nothing.
    char file_name[collection_file_name_size] = "untouched";
    EXPECT_EQ(collection_file_name(c.name.c_str(), file_name, sizeof file_name),
              c.file_name != nullptr);
    EXPECT_STREQ(file_name, c.file_name ? c.file_name : "untouched");
  }
}

TEST(Collection, FileNameTooLongForTheBufferIsRefused) {
  // "dictorn-humor.txt" and its terminator, exactly.
  char file_name[18] = "untouched";
  EXPECT_TRUE(collection_file_name("humor", file_name, sizeof file_name));
  // Needs 19 bytes, one too many; the name written by the call before survives.
  EXPECT_FALSE(collection_file_name("humors", file_name, sizeof file_name));
  EXPECT_STREQ(file_name, "dictorn-humor.txt");
}

}  // namespace
