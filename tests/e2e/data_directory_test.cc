// The data directory of an installation, found from where the program
// itself is: <prefix>/bin/dictorn looks in <prefix>/share/dictorn when its
// file search finds no quote file, wherever the prefix is and wherever it
// moves. Only a console run looks there; a page or an answer of the quote
// API comes from the site's own quote file or none.

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "page_support.h"
#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

// A prefix as an install leaves it: the program in bin/, the quotes in
// share/dictorn/ (the build's data directory is ../share/dictorn).
struct Prefix {
  test::TempDir root;
  std::string bin = root.file("bin");
  std::string data = root.file("share/dictorn");
  Prefix() {
    test::make_files(root.path(),
                     {{"bin/", ""},
                      {"share/dictorn/dictorn.txt", "zero\none\ntwo\n"},
                      {"elsewhere/", ""}});
    test::install_program(bin);
  }
};

RunResult run_from(const std::string& bin, const std::string& work_dir,
                   const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  test::ProgramRun run;
  run.program_dir = bin;
  run.work_dir = work_dir;
  run.args = args;
  run.env = env;
  return test::run_program(run);
}

TEST(DataDirectory, AConsoleRunFindsTheQuotesBesideItsPrefix) {
  if (test::windows_program()) {
    GTEST_SKIP() << "a Windows installation is one folder";
  }
  Prefix prefix;
  std::string elsewhere = prefix.root.file("elsewhere");
  // The first run builds the index there, the next shows the quote.
  RunResult built = run_from(prefix.bin, elsewhere, {"1"}, {"PATH="});
  EXPECT_EQ(built.status, 0) << built.output;
  EXPECT_TRUE(test::path_exists(prefix.data + "/dictorn.ndx"));
  RunResult shown = run_from(prefix.bin, elsewhere, {"1"}, {"PATH="});
  EXPECT_EQ(shown.output, expected("\n  one\n\n"));
  EXPECT_EQ(shown.status, 1);

  // The prefix moved as a whole: its own quotes still.
  test::TempDir other;
  std::string moved = other.file("moved");
  ASSERT_EQ(rename(prefix.root.path().c_str(), moved.c_str()), 0);
  shown = run_from(moved + "/bin", moved + "/elsewhere", {"2"}, {"PATH="});
  ASSERT_EQ(rename(moved.c_str(), prefix.root.path().c_str()), 0);
  EXPECT_EQ(shown.output, expected("\n  two\n\n"));
  EXPECT_EQ(shown.status, 1);
}

// The page and the API of a CGI directory without a quote file fail as
// they would without an installation: the installed sample is no site's.
TEST(DataDirectory, APageOrAnAnswerNeverComesFromIt) {
  if (test::windows_program()) {
    GTEST_SKIP() << "a Windows installation is one folder";
  }
  Prefix prefix;
  test::write_file(prefix.bin + "/dictorn32.conf", "");
  std::string elsewhere = prefix.root.file("elsewhere");
  RunResult page =
      run_from(prefix.bin, elsewhere, {}, {"PATH=", "QUERY_STRING=next=1"});
  EXPECT_EQ(page.output, std::string(page_header) + built_in_page_head +
                             "\n\ncannot find DICTORN.TXT");
  EXPECT_EQ(page.status, 1);
  RunResult answer =
      run_from(prefix.bin, elsewhere, {},
               {"PATH=", "PATH_INFO=/quote/1", "SCRIPT_NAME=/cgi-bin/dictorn"});
  EXPECT_EQ(answer.output.substr(0, answer.output.find('\n')),
            "Status: 500 Internal Server Error");
  EXPECT_NE(answer.output.find("cannot find DICTORN.TXT"), std::string::npos)
      << answer.output;
  EXPECT_EQ(answer.status, 1);
  EXPECT_FALSE(test::path_exists(prefix.data + "/dictorn.ndx"));
}

}  // namespace
