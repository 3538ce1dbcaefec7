/*
 * Tests read_command_line by building an argument vector from words, with "dictorn" put first, and
 * reading it into a fresh RequestOptions and CommandLine. The first test checks what each option
 * sets, in both the "--name value" and "--name=value" forms, and which index first_argument ends
 * on. The second runs each refused input in a child process, since a refusal ends the run, and
 * checks the message and exit status 1. Every reading happens under a test::CleanState.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/state.h"
#include "test_support.h"

namespace {

using test::RunResult;

// An argument vector as main receives it, the program's name first.
struct Arguments {
  explicit Arguments(std::vector<std::string> words)
      : words_(std::move(words)) {
    // With the name at index 0, first_argument counts from 1 just as it would for main's argv.
    words_.insert(words_.begin(), "dictorn");
    for (std::string& word : words_) {
      // The pointers are taken only after the insert, because the insert may move the strings and
      // their buffers; words_ is not changed after this.
      pointers_.push_back(word.data());
    }
    // A null pointer follows the last word, as argv[argc] is null.
    pointers_.push_back(nullptr);
  }
  int count() const { return static_cast<int>(words_.size()); }
  char** vector() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

struct Read {
  RequestOptions options;
  CommandLine line;
};

// The Arguments object lives only for this call; options and line are returned by value.
Read read(std::vector<std::string> words) {
  Arguments arguments(std::move(words));
  Read read;
  read_command_line(arguments.count(), arguments.vector(), read.options,
                    read.line);
  return read;
}

// What each option sets, in both forms, and where the options end.
TEST(CommandLine, OptionsSetTheFilterAndEndBeforeTheRest) {
  test::CleanState clean;
  Read none = read({});
  EXPECT_EQ(1, none.line.first_argument);
  EXPECT_FALSE(none.line.collection_given);
  EXPECT_EQ(INT32_MAX, none.options.filter.max_lines);

  Read all = read({"--max-lines", "4", "--min-length=10", "--max-length", "20",
                   "--author=Twain", "--match", "", "--collection", "a-1"});
  // The ten words plus the name fill indices 0 to 10, so 11 means every word was taken as an
  // option or its value.
  EXPECT_EQ(11, all.line.first_argument);
  EXPECT_EQ(4, all.options.filter.max_lines);
  EXPECT_EQ(10, all.options.filter.min_length);
  EXPECT_EQ(20, all.options.filter.max_length);
  EXPECT_STREQ("Twain", all.options.filter.author);
  EXPECT_STREQ("", all.options.filter.query);
  ASSERT_TRUE(all.line.collection_given);
  EXPECT_STREQ("dictorn-a-1.txt", all.line.quote_file_name);

  // The number, or what gets the usage text, stands where options end.
  Read number = read({"7"});
  EXPECT_EQ(1, number.line.first_argument);
  Read collection_number = read({"--collection=x", "7", "extra"});
  // "--collection=x" takes index 1 alone, so the number "7" stands at index 2.
  EXPECT_EQ(2, collection_number.line.first_argument);
  Read unknown = read({"--max-lines", "2", "--help", "--max-lines", "9"});
  EXPECT_EQ(3, unknown.line.first_argument);
  EXPECT_EQ(2, unknown.options.filter.max_lines);
  Read limits = read({"--max-lines", "2147483647", "--min-length", "00"});
  EXPECT_EQ(INT32_MAX, limits.options.filter.max_lines);
  EXPECT_EQ(0, limits.options.filter.min_length);
}

// A refused value ends the run with its message.
TEST(CommandLine, RefusedValuesEndTheRun) {
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--max-lines", " 4"},
       "\n--max-lines takes a whole number from 0 to 2147483647, not \" 4\""},
      {{"--max-lines", "+4"},
       "\n--max-lines takes a whole number from 0 to 2147483647, not \"+4\""},
      {{"--author"}, "\n--author needs a value"},
      {{"--collection", "a/b"},
       "\n--collection takes a name of 1 to 32 letters a-z, digits and '-', "
       "not \"a/b\""},
      {{"--match=x", "3"},
       "\na quote number and --match exclude each other: give one"},
  };
  for (const auto& c : cases) {
    RunResult result = test::run_in_child([&] {
      test::CleanState clean;
      read(c.words);
    });
    EXPECT_EQ(c.message, result.output) << c.words[0];
    EXPECT_EQ(1, result.status) << c.words[0];
  }
}

}  // namespace
