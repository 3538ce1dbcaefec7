// The quote API end to end: the built program copied into a fresh directory
// with its files and run as a web server runs it, with the request's path
// in PATH_INFO; each answer compared byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "select/selection.h"
#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;
using test::write_file;

// The quote file, and each quote's members as JSON gives them.
const struct {
  const char* line;
  const char* members;
} quotes[] = {
    {"Plain words.",
     R"("lines": ["Plain words."], "author": null, "preformatted": false)"},
    {"First line^second line ` Some Author",
     R"("lines": ["First line", "second line"], "author": "Some Author", )"
     R"("preformatted": false)"},
    {"`  two  spaces^`^ kept",
     R"("lines": ["  two  spaces", "^ kept"], "author": null, )"
     R"("preformatted": true)"},
    {"caf\xE9 -- <i>\"html\"</i>",
     "\"lines\": [\"caf\xC3\xA9 \xE2\x80\x94 <i>\\\"html\\\"</i>\"], "
     "\"author\": null, \"preformatted\": false"},
    {"", R"("lines": [""], "author": null, "preformatted": false)"},
    {"The last quote. ` Me",
     R"("lines": ["The last quote."], "author": "Me", "preformatted": false)"},
};
constexpr int quote_count = sizeof quotes / sizeof quotes[0];

std::string quote_file() {
  std::string bytes;
  for (const auto& quote : quotes) {
    bytes += std::string(quote.line) + "\n";
  }
  return bytes;
}

std::string headers(const char* type, const std::string& cache) {
  return std::string("Content-Type: ") + type +
         "\nAccess-Control-Allow-Origin: *\nCache-Control: " + cache + "\n\n";
}

constexpr char json_type[] = "application/json; charset=utf-8";

// The answer for quote n of the file.
std::string json_answer(int n, const std::string& cache,
                        const std::string& date = "") {
  int next = n == quote_count - 1 ? 0 : n + 1;
  int previous = n == 0 ? quote_count - 1 : n - 1;
  return expected(headers(json_type, cache) + "{\"number\": " +
                  std::to_string(n) +
                  ", \"count\": " + std::to_string(quote_count) + ", " +
                  (date.empty() ? "" : "\"date\": \"" + date + "\", ") +
                  quotes[n].members + ", \"next\": " + std::to_string(next) +
                  ", \"previous\": " + std::to_string(previous) + "}\n");
}

std::string error_answer(const char* status, const std::string& message) {
  return expected(std::string("Status: ") + status + "\n" +
                  headers(json_type, "no-store") + "{\"error\": \"" + message +
                  "\"}\n");
}

std::string date_of(int64_t day) {
  time_t at = static_cast<time_t>(day * 86400);
  struct tm parts;
  gmtime_r(&at, &parts);
  char text[16];
  strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

class ApiRun : public ::testing::Test {
 protected:
  void install(const std::vector<std::pair<std::string, std::string>>& files) {
    write_file(dir_.file("dictorn.txt"), quote_file());
    test::make_files(dir_.path(), files);
  }

  RunResult run(const std::vector<std::string>& env) {
    return test::run_program(dir_.path(), {}, env);
  }

  RunResult get(const std::string& path) {
    return run({"PATH_INFO=" + path, "QUERY_STRING=",
                "SCRIPT_NAME=/cgi-bin/dictorn"});
  }

  test::TempDir dir_;
};

// The first request of a fresh installation builds the index and is
// answered; so is one after the quote file changed.
TEST_F(ApiRun, MissingOrStaleIndexIsRebuiltThenAnswered) {
  install({{"dictorn32.conf", ""}});
  RunResult first = get("/quote/1");
  EXPECT_EQ(1, first.status);
  EXPECT_EQ(json_answer(1, "public, max-age=300"), first.output);
  EXPECT_TRUE(test::path_exists(dir_.file("dictorn.ndx")));

  write_file(dir_.file("dictorn.txt"), quote_file() + "One more.\n");
  RunResult stale = get("/quote/99");
  EXPECT_EQ(1, stale.status);
  EXPECT_EQ(expected(headers(json_type, "public, max-age=300") +
                     "{\"number\": 6, \"count\": 7, \"lines\": [\"One "
                     "more.\"], \"author\": null, \"preformatted\": false, "
                     "\"next\": 0, \"previous\": 5}\n"),
            stale.output);
  // The page goes on with the rebuilt index.
  RunResult page = run({"QUERY_STRING=next=6"});
  EXPECT_NE(std::string::npos,
            page.output.find(expected("  One more.\n<br>\n")));
}

TEST_F(ApiRun, QuotesByNumberClampedToTheFile) {
  install({{"dictorn32.conf", ""}});
  const struct {
    const char* path;
    int quote;
  } cases[] = {
      {"/quote/0", 0},  {"/quote/1", 1},         {"/quote/2", 2},
      {"/quote/3", 3},  {"/quote/4", 4},         {"/quote/5", 5},
      {"/quote/6", 5},  {"/quote/-1", 0},        {"/quote/99999999999", 5},
      {"/quote/+2", 2}, {"/quote/0003", 3},
  };
  for (const auto& c : cases) {
    RunResult result = get(c.path);
    EXPECT_EQ(1, result.status) << c.path;
    EXPECT_EQ(json_answer(c.quote, "public, max-age=300"), result.output)
        << c.path;
  }
}

TEST_F(ApiRun, TextIsTheConsolesForm) {
  install({{"dictorn32.conf", ""}});
  const struct {
    const char* path;
    const char* type;
    const char* text;
  } cases[] = {
      {"/quote/1.txt", "text/plain; charset=utf-8",
       "  First line\nsecond line\n"
       "                                                   - Some Author\n\n"},
      {"/quote/2.txt", "text/plain; charset=utf-8",
       "  two  spaces\n^ kept\n\n"},
      {"/quote/3.txt", "text/plain; charset=windows-1252",
       "  caf\xE9 -- <i>\"html\"</i>\n\n"},
  };
  for (const auto& c : cases) {
    RunResult result = get(c.path);
    EXPECT_EQ(1, result.status) << c.path;
    EXPECT_EQ(expected(headers(c.type, "public, max-age=300") + c.text),
              result.output)
        << c.path;
  }
}

// /daily is the page's quote of the day, dated, and cacheable until the
// next 00:00 UTC as seen from the run.
TEST_F(ApiRun, DailyIsTheQuoteOfTheDayUntilMidnight) {
  install({{"dictorn32.conf", ""}});
  for (const char* path : {"/daily", "/daily.txt"}) {
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << "the day changed on every attempt";
      int64_t before = time(nullptr);
      RunResult result = get(path);
      int64_t after = time(nullptr);
      if (before / 86400 != after / 86400) {
        continue;  // midnight UTC fell during the run
      }
      int64_t day = before / 86400;
      int64_t midnight = (day + 1) * 86400;
      // max-age is read off the answer: the run's second lies within the
      // test's two readings of the clock.
      std::string marker = "max-age=";
      size_t at = result.output.find(marker);
      ASSERT_NE(std::string::npos, at) << result.output;
      int64_t max_age = std::stoll(result.output.substr(at + marker.size()));
      EXPECT_LE(midnight - after, max_age);
      EXPECT_GE(midnight - before, max_age);
      std::string cache = "public, max-age=" + std::to_string(max_age);
      int n = daily_quote(day, quote_count);
      if (std::string(path) == "/daily") {
        EXPECT_EQ(json_answer(n, cache, date_of(day)), result.output);
      } else {
        EXPECT_EQ(0u, result.output.find(
                          expected(headers("text/plain; charset=utf-8", cache))))
            << result.output;
      }
      EXPECT_EQ(1, result.status);
      break;
    }
  }
}

TEST_F(ApiRun, RandomIsAQuoteOfTheFileNeverCached) {
  install({{"dictorn32.conf", ""}});
  for (int i = 0; i < 3; ++i) {
    RunResult result = get("/random");
    bool matched = false;
    for (int n = 0; n < quote_count; ++n) {
      matched = matched || result.output == json_answer(n, "no-store");
    }
    EXPECT_TRUE(matched) << result.output;
  }
}

TEST_F(ApiRun, UnknownRoutesAreNotFound) {
  install({{"dictorn32.conf", ""}});
  for (const char* path : {"/quote/", "/quote/2x", "/quote/2.json", "/today",
                           "/daily/", "/random.TXT", "/quote/1/2"}) {
    RunResult result = get(path);
    EXPECT_EQ(1, result.status) << path;
    EXPECT_EQ(error_answer("404 Not Found",
                           "unknown route: use /daily, /random or /quote/N, "
                           "each also with .txt"),
              result.output)
        << path;
  }
}

// Without a path, or with "/" alone, the request is the page's: the same
// bytes as a request that names no path at all.
TEST_F(ApiRun, NoPathOrSlashIsThePage) {
  install({{"dictorn32.conf", ""}});
  RunResult build = run({});
  RunResult page = run({"QUERY_STRING=daily="});
  ASSERT_EQ(1, page.status);
  ASSERT_EQ(0u, page.output.find(expected("Content-type: text/html\n\n")));
  for (const char* path : {"PATH_INFO=", "PATH_INFO=/"}) {
    RunResult result = run({path, "QUERY_STRING=daily="});
    EXPECT_EQ(1, result.status) << path;
    EXPECT_EQ(page.output, result.output) << path;
  }
}

// Without the configuration file and the head template the program is a
// console program, and the path means nothing to it.
TEST_F(ApiRun, ConsoleRunIgnoresThePath) {
  write_file(dir_.file("dictorn.txt"), "Only quote.\n");
  run({});
  RunResult result = get("/daily");
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(expected("\n  Only quote.\n\n"), result.output);
}

// Neither a configuration warning nor the page templates reach an answer.
TEST_F(ApiRun, AnswerCarriesNothingOfThePage) {
  install({{"dictorn32.conf", "\nnot a key\n"},
           {"dictorn32head.htm", "<html><body>\n"},
           {"dictorn32tail.htm", "</body></html>\n"}});
  RunResult result = get("/quote/0");
  EXPECT_EQ(json_answer(0, "public, max-age=300"), result.output);
}

// A failure is a 500 answer that names the file, not where it is.
TEST_F(ApiRun, FailuresNameNoPath) {
  test::make_files(dir_.path(), {{"dictorn32.conf", ""}});
  RunResult missing = get("/daily");
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(error_answer("500 Internal Server Error", "cannot find DICTORN.TXT"),
            missing.output);

  write_file(dir_.file("dictorn.txt"), "");
  for (int i = 0; i < 2; ++i) {  // rebuilt, then with the index
    RunResult empty = get("/quote/0");
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ(error_answer("500 Internal Server Error",
                           "error reading dictorn.txt"),
              empty.output);
  }

  // A directory at the index path: the index cannot be read or replaced.
  write_file(dir_.file("dictorn.txt"), quote_file());
  std::filesystem::remove(dir_.file("dictorn.ndx"));
  test::make_files(dir_.path(), {{"dictorn.ndx/", ""}, {"dictorn.ndx/x", ""}});
  RunResult blocked = get("/random");
  EXPECT_EQ(1, blocked.status);
  EXPECT_EQ(std::string::npos, blocked.output.find(dir_.path()))
      << blocked.output;
  EXPECT_EQ(0u, blocked.output.find(
                    expected("Status: 500 Internal Server Error\n")))
      << blocked.output;
  EXPECT_NE(std::string::npos, blocked.output.find("dictorn.ndx"))
      << blocked.output;
}

}  // namespace
