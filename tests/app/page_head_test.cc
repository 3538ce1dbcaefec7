/*
 * Tests read_request and the page head. read_request scans the null-terminated environment for
 * QUERY_STRING entries and looks only at the start of each value: "next=" gives a number and
 * "daily=" a flag. An unrecognised start sets request_error to "Parameter error" and stops the
 * scan. open_page_file searches for head_template_name and, when it finds the file, turns
 * page_mode on and keeps it open. write_page_head then writes page_header followed by the template
 * lines or by built_in_page_head. When request_error is set, it also writes the error and ends the
 * run with status 1, so those cases run in a child.
 */
#include "app/page_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "page_support.h"
#include "run/state.h"
#include "test_support.h"

namespace {

using test::capture_stdout;
using test::run_in_child;
using test::write_file;

// entries is a by-value copy, so the data() pointers stay valid through read_request; the null
// entry ends the list as in environ.
RequestOptions request_from(std::vector<std::string> entries) {
  std::vector<char*> environment;
  for (std::string& entry : entries) {
    environment.push_back(entry.data());
  }
  environment.push_back(nullptr);
  RequestOptions options;
  read_request(environment.data(), options);
  return options;
}

struct RequestCase {
  std::vector<std::string> environment;
  bool next_given;
  int32_t next_value;
  bool daily_given;
  bool error;
};

// Only the first parameter counts: "again=x&next=3" gives no number, while "next=12&x=1" gives 12.
// The number is read like strtol on the rest. Leading white space and one sign are accepted,
// "007x9" stops at 'x' for 7, and "abc", "" or the undecoded "%31" give 0 with next_given still
// true.
TEST(QueryReader, ReadsOnlyTheStartOfTheQuery) {
  const RequestCase cases[] = {
      {{}, false, 0, false, false},
      {{"QUERY_STRING="}, false, 0, false, false},
      {{"QUERY_STRING=again="}, false, 0, false, false},
      {{"QUERY_STRING=again=x&next=3"}, false, 0, false, false},
      {{"QUERY_STRING=next=12&x=1"}, true, 12, false, false},
      {{"QUERY_STRING=next=abc"}, true, 0, false, false},
      {{"QUERY_STRING=next="}, true, 0, false, false},
      {{"QUERY_STRING=next=-5"}, true, -5, false, false},
      {{"QUERY_STRING=next=+4"}, true, 4, false, false},
      {{"QUERY_STRING=next=%31"}, true, 0, false, false},
      {{"QUERY_STRING=next=+-4"}, true, 0, false, false},
      {{"QUERY_STRING=next= \t\n\v\f\r7"}, true, 7, false, false},
      {{"QUERY_STRING=next=007x9"}, true, 7, false, false},
      {{"QUERY_STRING=next=+7"}, true, 7, false, false},
      {{"QUERY_STRING=daily=yes"}, false, 0, true, false},
      {{"QUERY_STRING=daily="}, false, 0, true, false},
      {{"QUERY_STRING=Next=3"}, false, 0, false, true},
      {{"QUERY_STRING=foo=1"}, false, 0, false, true},
      {{"QUERY_STRING=next"}, false, 0, false, true},
      {{"QUERY_STRING=daily"}, false, 0, false, true},
      {{"QUERY_STRING= next=1"}, false, 0, false, true},
      {{"QUERY_STRING=next%3D1"}, false, 0, false, true},
      {{"QUERY_STRINGS=foo", "query_string=foo", "QUERY_STRING"},
       false,
       0,
       false,
       false},
      {{"PATH=/bin", "QUERY_STRING=next=2", "HOME=/"}, true, 2, false, false},
      // Every entry by that name counts; a later number replaces an earlier.
      {{"QUERY_STRING=next=2", "QUERY_STRING=next=5"}, true, 5, false, false},
      {{"QUERY_STRING=next=2", "QUERY_STRING=daily="}, true, 2, true, false},
      // The scan stops at the first entry it does not recognise.
      {{"QUERY_STRING=x", "QUERY_STRING=next=3"}, false, 0, false, true},
      {{"QUERY_STRING=next=3", "QUERY_STRING=x"}, true, 3, false, true},
  };
  for (const RequestCase& c : cases) {
    // All entries of a case are joined into one trace string, so a failure shows the whole
    // environment.
    std::string shown;
    for (const std::string& entry : c.environment) {
      shown += "[" + entry + "]";
    }
    SCOPED_TRACE(shown);
    RequestOptions options = request_from(c.environment);
    EXPECT_EQ(c.next_given, options.next_given);
    EXPECT_EQ(c.next_value, options.next_value);
    EXPECT_EQ(c.daily_given, options.daily_given);
    if (c.error) {
      EXPECT_STREQ("Parameter error", options.request_error);
    } else {
      EXPECT_EQ(nullptr, options.request_error);
    }
  }
}

// Digits beyond the signed 32-bit range saturate, so the clamp of the
// selection still shows the last quote or quote 0.
TEST(QueryReader, NumbersBeyond32BitsSaturate) {
  // Only overflow is tested here: 2147483648 and above give INT32_MAX, -2147483649 and below
  // INT32_MIN. Leading zeros do not count toward the size, so 32 digits of "…12" give 12.
  const struct {
    const char* query;
    int32_t value;
  } cases[] = {
      {"next=2147483647", INT32_MAX},
      {"next=2147483648", INT32_MAX},
      {"next=4294967297", INT32_MAX},
      {"next=99999999999999999999999999999999", INT32_MAX},
      {"next=-2147483648", INT32_MIN},
      {"next=-2147483649", INT32_MIN},
      {"next=-99999999999999999999999999999999", INT32_MIN},
      {"next=00000000000000000000000000000012", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    RequestOptions options =
        request_from({std::string("QUERY_STRING=") + c.query});
    EXPECT_TRUE(options.next_given);
    EXPECT_EQ(c.value, options.next_value);
  }
}

class PageHead : public ScratchDirTest {};

TEST_F(PageHead, AbsentTemplateLeavesConsoleMode) {
  EXPECT_FALSE(open_page_file(head_template_name));
  EXPECT_FALSE(page_mode);
  // A directory by the template's name is skipped like an absent file and leaves page_mode off.
  std::filesystem::create_directory(path_of(head_template_name));
  EXPECT_FALSE(open_page_file(head_template_name));
  EXPECT_FALSE(page_mode);
}

TEST_F(PageHead, FoundTemplateTurnsOnPageModeAndStaysOpen) {
  write_file(path_of(head_template_name), "<head>\n");
  EXPECT_TRUE(open_page_file(head_template_name));
  EXPECT_TRUE(page_mode);
  // The template stays open so write_page_head can copy it afterwards.
  EXPECT_TRUE(text_is_open(support_file));
}

TEST_F(PageHead, BuiltInHead) {
  RequestOptions options;
  EXPECT_EQ(std::string(page_header) + built_in_page_head,
            capture_stdout([&] { write_page_head(false, options); }));
}

TEST_F(PageHead, TemplateReplacesBuiltInHead) {
  write_file(path_of(head_template_name), "<html>\n<h1>Quotes</h1>");
  ASSERT_TRUE(open_page_file(head_template_name));
  RequestOptions options;
  // Each template line is followed by a line feed when written. "<html>\n" comes out as
  // "<html>\n\n", and the last line, which has none, gains one.
  EXPECT_EQ(std::string(page_header) + "<html>\n\n<h1>Quotes</h1>\n",
            capture_stdout([&] { write_page_head(true, options); }));
  // write_page_head closes the template after copying it.
  EXPECT_FALSE(text_is_open(support_file));
}

TEST_F(PageHead, ParameterErrorPageEndsTheRun) {
  RequestOptions options;
  options.request_error = parameter_error;
  test::RunResult ending =
      run_in_child([&] { write_page_head(false, options); });
  EXPECT_EQ(1, ending.status);
  EXPECT_EQ(std::string(page_header) + built_in_page_head +
                "Parameter error<br><br>\n",
            ending.output);

  // The second run checks that with a template, the error follows the template text in place of
  // built_in_page_head.
  write_file(path_of(head_template_name), "<head>");
  ASSERT_TRUE(open_page_file(head_template_name));
  ending = run_in_child([&] { write_page_head(true, options); });
  EXPECT_EQ(1, ending.status);
  EXPECT_EQ(std::string(page_header) + "<head>\nParameter error<br><br>\n",
            ending.output);
}

TEST_F(PageHead, TemplatePathTooLongEndsTheRun) {
  // The deep directory makes the found template's path too long, which ends the run with the
  // file's name in the message.
  std::string deep = enter_deep_directory();
  write_file(deep + "/" + head_template_name, "<head>\n");
  test::RunResult ending =
      run_in_child([] { open_page_file(head_template_name); });
  EXPECT_EQ(1, ending.status);
  EXPECT_EQ("\npath too long for dictorn32head.htm", ending.output);
}

}  // namespace
