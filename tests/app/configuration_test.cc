/*
 * Tests the configuration stage: open_page_file searches for configuration_name, and a find turns
 * page_mode on and lets read_configuration read the file line by line. A "cgiserver" line sets
 * script_address, a "#" line is skipped, and any other line is written as an "unknown
 * configuration" warning. Each case first resets the global page_mode and script_address, then
 * rewrites the file in the ScratchDirTest directory. It then compares the captured stdout, the
 * resulting address and, where checked, that support_file is closed again. Other tests cover an
 * absent file, a directory of that name, pieces of long lines, the warning's line_end and a found
 * path that is too long.
 */
#include "app/configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "page_support.h"
#include "run/state.h"
#include "test_support.h"

namespace {

using test::capture_stdout;
using test::run_in_child;
using test::write_file;

class Configuration : public ScratchDirTest {};

// script_address holds this when no cgiserver line is read, so the table cases restore it before
// each run.
constexpr char default_address[] = "/cgi-bin/dictorn32.exe";

// The configuration stage as the driver runs it: opened, then read.
void open_and_read_configuration() {
  // read_configuration runs only when the file was found and opened.
  if (open_page_file(configuration_name)) {
    read_configuration();
  }
}

struct ConfigurationCase {
  const char* what;
  std::string content;
  std::string address;  // script_address afterwards
  std::string output;   // warnings written
};

TEST_F(Configuration, AbsentFileLeavesConsoleModeAndAddress) {
  EXPECT_EQ("", capture_stdout(open_and_read_configuration));
  EXPECT_FALSE(page_mode);
  EXPECT_STREQ(default_address, script_address);
}

// The search skips a directory, so one by the file's name counts as absent.
TEST_F(Configuration, DirectoryOfThatNameCountsAsAbsent) {
  std::filesystem::create_directory(path_of(configuration_name));
  EXPECT_EQ("", capture_stdout(open_and_read_configuration));
  EXPECT_FALSE(page_mode);
}

TEST_F(Configuration, ReadsKeyCommentsAndWarnings) {
  const std::string long_value(300, 'v');
  const ConfigurationCase cases[] = {
      {"empty file", "", default_address, ""},
      {"comment holding the key", "#cgiserver /x\n", default_address, ""},
      {"spaces around the value", "cgiserver   /cgi-bin/q.exe  \n",
       "/cgi-bin/q.exe  ", ""},
      {"nothing between key and value", "cgiserver/x\n", "/x", ""},
      {"key alone", "cgiserver", "", ""},
      {"key alone with a line feed", "cgiserver\n", "", ""},
      {"every white space byte skipped", "cgiserver \t\r\v\f/x\n", "/x", ""},
      {"0xA0 is not white space", "cgiserver \xA0/x\n", "\xA0/x", ""},
      {"last key wins", "cgiserver /a\ncgiserver /b\ncgiserver /c", "/c", ""},
      {"CR LF line end dropped", "cgiserver /a\r\n", "/a", ""},
      {"lone CR kept", "cgiserver /a\r", "/a\r", ""},
      {"0x1A ends reading",
       "cgiserver /a\n\x1A"
       "cgiserver /b\n",
       "/a", ""},
      {"value cut to 255", "cgiserver " + long_value + "\n",
       std::string(255, 'v'), ""},
      {"key is case-sensitive", "CGISERVER /x\n", default_address,
       "unknown configuration <CGISERVER /x>\n"},
      {"empty line warned", "\ncgiserver /a\n", "/a",
       "unknown configuration <>\n"},
      {"CR LF empty line warned without CR", "\r\n", default_address,
       "unknown configuration <>\n"},
      {"indented key warned", " cgiserver /a\n", default_address,
       "unknown configuration < cgiserver /a>\n"},
      {"percent signs shown as they are", "%s%d\n", default_address,
       "unknown configuration <%s%d>\n"},
      {"NUL ends the line's text", std::string("ab\0cd\n", 6), default_address,
       "unknown configuration <ab>\n"},
  };
  for (const ConfigurationCase& c : cases) {
    SCOPED_TRACE(c.what);
    // page_mode and script_address are global, so without this reset each case would start from
    // the previous one's results.
    page_mode = false;
    script_address = default_address;
    write_file(path_of(configuration_name), c.content);
    EXPECT_EQ(c.output, capture_stdout(open_and_read_configuration));
    EXPECT_TRUE(page_mode);
    EXPECT_EQ(c.address, std::string(script_address));
    // Reading the configuration leaves support_file closed, even when reading stopped at 0x1A.
    EXPECT_FALSE(text_is_open(support_file));
  }
}

// A line longer than 16,383 bytes is read as pieces of at most 16,383 bytes,
// each judged by itself.
TEST_F(Configuration, LongLinesAreJudgedPieceByPiece) {
  // "#" plus 16,382 'c' fills one 16,383-byte piece exactly, so the text after it begins a new
  // piece judged as a line of its own. In the value case, "cgiserver " is 10 bytes and 16,373 'v'
  // fill the first piece, which is cut to 255. The remaining 16400 - 16373 = 27 'v' form a piece
  // that gets warned.
  const std::string comment = "#" + std::string(16382, 'c');  // 16,383 bytes
  const ConfigurationCase cases[] = {
      {"continuation holding the key", comment + "cgiserver /late\n", "/late",
       ""},
      {"continuation warned", comment + "tail\n", default_address,
       "unknown configuration <tail>\n"},
      {"continuation that is a comment", comment + "#cgiserver /x\n",
       default_address, ""},
      {"CR LF just fitting", comment.substr(1) + "\r\n", default_address,
       "unknown configuration <" + std::string(16382, 'c') + ">\n"},
      {"CR LF in the next piece loses its CR", comment + "\r\n",
       default_address, "unknown configuration <>\n"},
      {"long value cut to 255", "cgiserver " + std::string(16400, 'v') + "\n",
       std::string(255, 'v'),
       "unknown configuration <" + std::string(16400 - 16373, 'v') + ">\n"},
  };
  for (const ConfigurationCase& c : cases) {
    SCOPED_TRACE(c.what);
    script_address = default_address;
    write_file(path_of(configuration_name), c.content);
    EXPECT_EQ(c.output, capture_stdout(open_and_read_configuration));
    EXPECT_EQ(c.address, std::string(script_address));
  }
}

// Warnings end with line_end, which is still "\n" when the file is read.
TEST_F(Configuration, WarningEndsWithLineEnd) {
  // The warning is written with whatever line_end holds, shown here by setting it to the page
  // form.
  line_end = "<br>\n";
  write_file(path_of(configuration_name), "x\n");
  EXPECT_EQ("unknown configuration <x><br>\n",
            capture_stdout(open_and_read_configuration));
}

TEST_F(Configuration, FoundPathTooLongEndsTheRun) {
  // enter_deep_directory makes the found file's full path longer than the code accepts, which ends
  // the run with status 1, so it runs in a child.
  std::string deep = enter_deep_directory();
  write_file(deep + "/" + configuration_name, "cgiserver /x\n");
  test::RunResult ending = run_in_child(open_and_read_configuration);
  EXPECT_EQ(1, ending.status);
  EXPECT_EQ("\npath too long for dictorn32.conf", ending.output);
}

}  // namespace
