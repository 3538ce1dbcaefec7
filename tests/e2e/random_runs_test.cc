// Random picks of runs started as fast as they can be: the program starts
// in well under a millisecond, so many runs read the same tick, and only
// the process id sets their picks apart.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The quote a console run showed: its output is the quote.
TEST(RandomRuns, RunsInARowShowManyQuotes) {
  test::TempDir dir;
  test::write_file(dir.file("dictorn.txt"), test::read_file(DICTORN_SAMPLE));
  ASSERT_EQ(test::run_program(dir.path(), {}).status, 0);  // the index
  std::set<std::string> shown;
  for (int run = 0; run < 200; ++run) {
    test::RunResult result = test::run_program(dir.path(), {});
    ASSERT_EQ(result.status, 1) << result.output;
    shown.insert(result.output);
  }
  // 200 fair picks of 109 show about 92 quotes; 80 is four standard
  // deviations below. Picks by the tick alone showed about 20.
  EXPECT_GE(shown.size(), 80u);
}

// The "number" of a JSON answer.
int answer_number(const std::string& answer) {
  size_t at = answer.find("{\"number\": ");
  EXPECT_NE(at, std::string::npos) << answer;
  return at == std::string::npos ? -1 : std::stoi(answer.substr(at + 11));
}

// Three widgets of one page ask /random at once, 50 times: a repeat within
// a triple happens by chance in 3 of 1,000 triples.
TEST(RandomRuns, ConcurrentRequestsRarelyRepeat) {
  test::TempDir dir;
  std::string quotes;
  for (int k = 0; k < 1000; ++k) {
    quotes += "Quote number " + std::to_string(k) + ".\n";
  }
  test::write_file(dir.file("dictorn.txt"), quotes);
  test::write_file(dir.file("dictorn32.conf"), "");
  ASSERT_EQ(test::run_program(dir.path(), {}).status, 0);  // the index
  test::ProgramRun run;
  run.program_dir = dir.path();
  run.env = {"PATH_INFO=/random",
             "QUERY_STRING=", "SCRIPT_NAME=/cgi-bin/dictorn"};
  int repeats = 0;
  for (int triple = 0; triple < 50; ++triple) {
    std::vector<test::StartedRun> started;
    for (int widget = 0; widget < 3; ++widget) {
      started.push_back(test::start_program(run));
    }
    std::set<int> numbers;
    for (test::StartedRun& one : started) {
      test::RunResult result = test::finish_program(one);
      EXPECT_EQ(result.status, 1);
      numbers.insert(answer_number(result.output));
    }
    repeats += numbers.size() < 3;
  }
  EXPECT_LE(repeats, 2);
}

}  // namespace
