#include "app/collection_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "run/state.h"
#include "test_support.h"

namespace {

// The ends of a collection, as the text reader gives them: the last quote
// without a line feed or a "%", a lone CR before the end, 0x1A ending the
// file, separators with nothing between.
TEST(CollectionImport, TheEndsOfAFile) {
  const struct {
    const char* name;
    std::string collection;
    std::string written;
  } cases[] = {
      {"no line feed at the end", "a\n%\nb", "a\nb\n"},
      {"a CR at the end", "a\r", "a\n"},
      {"a last separator", "a\n%\nb\n%", "a\nb\n"},
      {"a last separator without its line feed", "a\n%", "a\n"},
      {"0x1A ends the file", "x\n%\ny\x1A\n%\nz\n", "x\ny\n"},
      {"a separator with blanks behind it", "a\n%  \nb\n", "a\nb\n"},
      {"a percent sign that is text", "100%\n%\n%%\n", "100%\n%%\n"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string path = dir.file("collection");
    test::write_file(path, c.collection);
    test::RunResult result = test::run_in_child([&] {
      test::CleanState clean;
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      import_collection(path.c_str());
    });
    EXPECT_EQ(c.written, result.output) << c.name;
    EXPECT_EQ(0, result.status) << c.name;
  }
}

}  // namespace
