// The quote API end to end: the built program copied into a fresh directory
// with its files and run as a web server runs it, with the request's path
// in PATH_INFO; each answer compared byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
     R"("lines": ["Plain words."], "author": null, "preformatted": false, )"
     R"("length": 12)"},
    {"First line^second line ` Some Author",
     R"("lines": ["First line", "second line"], "author": "Some Author", )"
     R"("preformatted": false, "length": 22)"},
    {"`  two  spaces^`^ kept",
     R"("lines": ["  two  spaces", "^ kept"], "author": null, )"
     R"("preformatted": true, "length": 20)"},
    {"caf\xE9 -- <i>\"html\"</i>",
     "\"lines\": [\"caf\xC3\xA9 \xE2\x80\x94 <i>\\\"html\\\"</i>\"], "
     "\"author\": null, \"preformatted\": false, \"length\": 20"},
    {"", R"("lines": [""], "author": null, "preformatted": false, )"
         R"("length": 0)"},
    {"The last quote. ` Me",
     R"("lines": ["The last quote."], "author": "Me", "preformatted": false, )"
     R"("length": 15)"},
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
constexpr char quote_caching[] = "public, max-age=300, stale-if-error=86400";
constexpr char day_caching[] = "public, max-age=86400, stale-if-error=86400";
constexpr char not_found_caching[] = "public, max-age=60";
constexpr char unknown_route[] =
    "unknown route: use /daily, /daily/YYYY-MM-DD, /random or /quote/N, each "
    "also with .txt";

// The answer for quote n of the file.
std::string json_answer(int n, const std::string& cache,
                        const std::string& date = "") {
  int next = n == quote_count - 1 ? 0 : n + 1;
  int previous = n == 0 ? quote_count - 1 : n - 1;
  return expected(headers(json_type, cache) +
                  "{\"number\": " + std::to_string(n) +
                  ", \"count\": " + std::to_string(quote_count) + ", " +
                  (date.empty() ? "" : "\"date\": \"" + date + "\", ") +
                  quotes[n].members + ", \"next\": " + std::to_string(next) +
                  ", \"previous\": " + std::to_string(previous) + "}\n");
}

std::string error_answer(const char* status, const std::string& message,
                         const std::string& cache = "no-store") {
  return expected(std::string("Status: ") + status + "\n" +
                  headers(json_type, cache) + "{\"error\": \"" + message +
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

  RunResult get(const std::string& path, const std::string& query = "",
                const std::string& method = "GET") {
    return run({"PATH_INFO=" + path, "QUERY_STRING=" + query,
                "REQUEST_METHOD=" + method, "SCRIPT_NAME=/cgi-bin/dictorn"});
  }

  test::TempDir dir_;
};

// The first request of a fresh installation builds the index and is
// answered; so is one after the quote file changed.
TEST_F(ApiRun, MissingOrStaleIndexIsRebuiltThenAnswered) {
  install({{"dictorn32.conf", ""}});
  RunResult first = get("/quote/1");
  EXPECT_EQ(1, first.status);
  EXPECT_EQ(json_answer(1, quote_caching), first.output);
  EXPECT_TRUE(test::path_exists(dir_.file("dictorn.ndx")));

  write_file(dir_.file("dictorn.txt"), quote_file() + "One more.\n");
  RunResult stale = get("/quote/99");
  EXPECT_EQ(1, stale.status);
  EXPECT_EQ(expected(headers(json_type, quote_caching) +
                     "{\"number\": 6, \"count\": 7, \"lines\": [\"One "
                     "more.\"], \"author\": null, \"preformatted\": false, "
                     "\"length\": 9, \"next\": 0, \"previous\": 5}\n"),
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
      {"/quote/0", 0},  {"/quote/1", 1},    {"/quote/2", 2},
      {"/quote/3", 3},  {"/quote/4", 4},    {"/quote/5", 5},
      {"/quote/6", 5},  {"/quote/-1", 0},   {"/quote/99999999999", 5},
      {"/quote/+2", 2}, {"/quote/0003", 3},
  };
  for (const auto& c : cases) {
    RunResult result = get(c.path);
    EXPECT_EQ(1, result.status) << c.path;
    EXPECT_EQ(json_answer(c.quote, quote_caching), result.output) << c.path;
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
    EXPECT_EQ(expected(headers(c.type, quote_caching) + c.text), result.output)
        << c.path;
  }
}

// The calendar second as the program reads it. time() reads a coarser
// clock, which can trail it by a tick: a run just past a second's turn would
// seem to come after the test's second reading.
int64_t precise_seconds() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec);
}

// /daily is the page's quote of the day, dated, and cacheable until the
// next 00:00 UTC as seen from the run.
TEST_F(ApiRun, DailyIsTheQuoteOfTheDayUntilMidnight) {
  install({{"dictorn32.conf", ""}});
  for (const char* path : {"/daily", "/daily.txt"}) {
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << "the day changed on every attempt";
      int64_t before = precise_seconds();
      RunResult result = get(path);
      int64_t after = precise_seconds();
      if (before / 86400 != after / 86400) {
        continue;  // midnight UTC fell during the run
      }
      int64_t day = before / 86400;
      int64_t midnight = (day + 1) * 86400;
      // s-maxage is read off the answer: the run's second lies within the
      // test's two readings of the clock. Browsers keep it five minutes at
      // most.
      std::string marker = "s-maxage=";
      size_t at = result.output.find(marker);
      ASSERT_NE(std::string::npos, at) << result.output;
      int64_t shared = std::stoll(result.output.substr(at + marker.size()));
      EXPECT_LE(midnight - after, shared);
      EXPECT_GE(midnight - before, shared);
      std::string cache =
          "public, max-age=" + std::to_string(shared < 300 ? shared : 300) +
          ", s-maxage=" + std::to_string(shared) +
          ", stale-while-revalidate=60, stale-if-error=86400";
      int n = daily_quote(day, quote_count);
      if (std::string(path) == "/daily") {
        EXPECT_EQ(json_answer(n, cache, date_of(day)), result.output);
      } else {
        EXPECT_EQ(0u, result.output.find(expected(
                          headers("text/plain; charset=utf-8", cache))))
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
  for (const char* path :
       {"/quote/", "/quote/2x", "/quote/2.json", "/today", "/daily/",
        "/random.TXT", "/quote/1/2", "/daily/2026-1-13", "/daily/2027-02-29",
        "/daily/2026-12-32", "/daily/1969-12-31", "/daily/10000-01-01",
        "/daily/2026-12-13x", "/daily/+026-12-13"}) {
    RunResult result = get(path);
    EXPECT_EQ(1, result.status) << path;
    EXPECT_EQ(error_answer("404 Not Found", unknown_route, not_found_caching),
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
  EXPECT_EQ(json_answer(0, quote_caching), result.output);
}

// A failure is a 500 answer that names the file, not where it is.
TEST_F(ApiRun, FailuresNameNoPath) {
  test::make_files(dir_.path(), {{"dictorn32.conf", ""}});
  RunResult missing = get("/daily");
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(
      error_answer("500 Internal Server Error", "cannot find DICTORN.TXT"),
      missing.output);

  write_file(dir_.file("dictorn.txt"), "");
  for (int i = 0; i < 2; ++i) {  // rebuilt, then with the index
    RunResult empty = get("/quote/0");
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ(
        error_answer("500 Internal Server Error", "error reading dictorn.txt"),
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
  EXPECT_EQ(
      0u, blocked.output.find(expected("Status: 500 Internal Server Error\n")))
      << blocked.output;
  EXPECT_NE(std::string::npos, blocked.output.find("dictorn.ndx"))
      << blocked.output;
}

// The headers of every route under each method, exactly, and whether a
// body follows them: HEAD has none, OPTIONS is a preflight, other methods
// are refused.
TEST_F(ApiRun, HeadersPerRouteAndMethod) {
  install({{"dictorn32.conf", ""}});
  get("/quote/0");  // builds the index
  const std::string json = std::string("Content-Type: ") + json_type + "\n";
  const std::string anyone = "Access-Control-Allow-Origin: *\n";
  const std::string preflight =
      "Status: 204 No Content\n" + anyone +
      "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\n";
  const std::string refused =
      "Status: 405 Method Not Allowed\nAllow: GET, HEAD, OPTIONS\n" + json +
      anyone + "Cache-Control: no-store\n\n";
  const struct {
    const char* method;
    const char* path;
    const char* query;
    std::string headers;
    bool body;
  } cases[] = {
      {"GET", "/quote/1", "",
       json + anyone + "Cache-Control: " + quote_caching + "\n\n", true},
      {"HEAD", "/quote/1", "",
       json + anyone + "Cache-Control: " + quote_caching + "\n\n", false},
      {"HEAD", "/quote/3.txt", "",
       "Content-Type: text/plain; charset=windows-1252\n" + anyone +
           "Cache-Control: " + quote_caching + "\n\n",
       false},
      {"GET", "/daily/2026-12-13", "",
       json + anyone + "Cache-Control: " + day_caching + "\n\n", true},
      {"HEAD", "/daily/2026-12-13.txt", "",
       "Content-Type: text/plain; charset=utf-8\n" + anyone +
           "Cache-Control: " + day_caching + "\n\n",
       false},
      {"GET", "/random", "", json + anyone + "Cache-Control: no-store\n\n",
       true},
      {"HEAD", "/random", "x=1", json + anyone + "Cache-Control: no-store\n\n",
       false},
      {"GET", "/random", "minLength=99",
       "Status: 404 Not Found\n" + json + anyone +
           "Cache-Control: no-store\n\n",
       true},
      {"GET", "/random", "maxLength=-1",
       "Status: 400 Bad Request\n" + json + anyone +
           "Cache-Control: no-store\n\n",
       true},
      {"GET", "/nowhere", "",
       "Status: 404 Not Found\n" + json + anyone +
           "Cache-Control: public, max-age=60\n\n",
       true},
      {"HEAD", "/nowhere", "",
       "Status: 404 Not Found\n" + json + anyone +
           "Cache-Control: public, max-age=60\n\n",
       false},
      {"OPTIONS", "/daily", "", preflight + "Access-Control-Max-Age: 86400\n\n",
       false},
      {"OPTIONS", "/random", "maxLength=-1",
       preflight + "Access-Control-Max-Age: 86400\n\n", false},
      {"POST", "/daily", "", refused, true},
      {"PUT", "/quote/1", "", refused, true},
      {"DELETE", "/nowhere", "", refused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + "?" + c.query);
    RunResult result = get(c.path, c.query, c.method);
    EXPECT_EQ(1, result.status);
    std::string head = expected(c.headers);
    ASSERT_EQ(head, result.output.substr(0, head.size())) << result.output;
    EXPECT_EQ(c.body, result.output.size() > head.size()) << result.output;
  }
}

// A preflight is granted the headers it asks for.
TEST_F(ApiRun, PreflightGrantsTheAskedHeaders) {
  install({{"dictorn32.conf", ""}});
  RunResult result = run({"PATH_INFO=/daily", "REQUEST_METHOD=OPTIONS",
                          "HTTP_ACCESS_CONTROL_REQUEST_HEADERS=x-widget"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(expected("Status: 204 No Content\n"
                     "Access-Control-Allow-Origin: *\n"
                     "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\n"
                     "Access-Control-Allow-Headers: x-widget\n"
                     "Access-Control-Max-Age: 86400\n\n"),
            result.output);
  // The page answers every method as it always has.
  RunResult page = run({"REQUEST_METHOD=OPTIONS", "QUERY_STRING=next=1"});
  EXPECT_EQ(0u, page.output.find(expected("Content-type: text/html\n\n")));
}

// /daily/YYYY-MM-DD is the quote /daily shows on that day: today's equals
// /daily's, other days follow the day's pick, at the ends of the range and
// from one day to the next.
TEST_F(ApiRun, DatedRouteIsThatDaysQuote) {
  install({{"dictorn32.conf", ""}});
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 3) << "the day changed on every attempt";
    int64_t day = time(nullptr) / 86400;
    RunResult today = get("/daily");
    RunResult dated = get("/daily/" + date_of(day));
    if (time(nullptr) / 86400 != day) {
      continue;  // midnight UTC fell between the runs
    }
    std::string end_of_headers = expected("\n\n");
    size_t at = today.output.find(end_of_headers);
    ASSERT_NE(std::string::npos, at) << today.output;
    EXPECT_EQ(expected(headers(json_type, day_caching)) +
                  today.output.substr(at + end_of_headers.size()),
              dated.output);
    break;
  }
  // 20801 and 20802 straddle a multiple of the six quotes' count.
  for (int64_t day : {int64_t{0}, int64_t{11016}, int64_t{20801},
                      int64_t{20802}, int64_t{24855}, int64_t{2932896}}) {
    SCOPED_TRACE(date_of(day));
    RunResult result = get("/daily/" + date_of(day));
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(
        json_answer(daily_quote(day, quote_count), day_caching, date_of(day)),
        result.output);
  }
}

// A length filter: bounds at, below and above a quote's length; a file
// where only the last quote fits; none that fits. The lengths of the quote
// file above: 12, 22, 20, 20, 0, 15.
TEST_F(ApiRun, RandomWithinLengthBounds) {
  install({{"dictorn32.conf", ""}});
  const struct {
    const char* query;
    std::vector<int> fitting;  // empty: none fits
  } cases[] = {
      {"minLength=22", {1}},
      {"maxLength=22&minLength=22", {1}},
      {"minLength=21&maxLength=23", {1}},
      {"minLength=23", {}},
      {"maxLength=0", {4}},
      {"maxLength=11", {4}},
      {"minLength=12&maxLength=12", {0}},
      {"minLength=13&maxLength=19", {5}},
      {"minLength=20&maxLength=20&cache=7", {2, 3}},
      {"minLength=1", {0, 1, 2, 3, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    for (const char* path : {"/random", "/random.txt"}) {
      for (int i = 0; i < (c.fitting.size() > 1 ? 8 : 1); ++i) {
        RunResult result = get(path, c.query);
        EXPECT_EQ(1, result.status);
        if (c.fitting.empty()) {
          EXPECT_EQ(error_answer("404 Not Found", "no quote fits"),
                    result.output);
          continue;
        }
        if (std::string(path) == "/random.txt") {
          EXPECT_EQ(0u, result.output.find("Content-Type: text/plain"));
          continue;
        }
        bool fits = false;
        for (int n : c.fitting) {
          fits = fits || result.output == json_answer(n, "no-store");
        }
        EXPECT_TRUE(fits) << result.output;
      }
    }
  }
}

// Where only the last quote fits, or one quote among a million, the pass
// over the file finds it.
TEST_F(ApiRun, RandomWithinBoundsFindsTheOnlyFittingQuote) {
  std::string many;
  for (int i = 0; i < 1000000; ++i) {
    many += i == 654321 ? "The one quote that is long enough.\n" : "Short.\n";
  }
  const struct {
    std::string quotes;
    const char* query;
    int number;
    int count;
    std::string members;
  } cases[] = {
      {"a\nbb\nccc\n", "minLength=3", 2, 3,
       R"("lines": ["ccc"], "author": null, "preformatted": false, )"
       R"("length": 3)"},
      {many, "minLength=7", 654321, 1000000,
       R"("lines": ["The one quote that is long enough."], "author": null, )"
       R"("preformatted": false, "length": 34)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    write_file(dir_.file("dictorn.txt"), c.quotes);
    test::make_files(dir_.path(), {{"dictorn32.conf", ""}});
    for (int i = 0; i < 3; ++i) {
      RunResult result = get("/random", c.query);
      EXPECT_EQ(1, result.status);
      EXPECT_EQ(
          expected(headers(json_type, "no-store") +
                   "{\"number\": " + std::to_string(c.number) +
                   ", \"count\": " + std::to_string(c.count) + ", " +
                   c.members + ", \"next\": " +
                   std::to_string(c.number + 1 == c.count ? 0 : c.number + 1) +
                   ", \"previous\": " + std::to_string(c.number - 1) + "}\n"),
          result.output);
    }
  }
}

// Runs the program installed in `program_dir` with `env`; `log` gets the
// lines it wrote to standard error.
RunResult logged_run(const std::string& program_dir,
                     const std::vector<std::string>& env, std::string& log) {
  test::TempDir logs;
  std::string log_path = logs.file("stderr");
  int log_file = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(log_file, 0);
  test::ProgramRun run;
  run.program_dir = program_dir;
  run.env = env;
  run.prepare = [log_file] { return dup2(log_file, 2) == 2; };
  RunResult result = test::run_program(run);
  close(log_file);
  // Only the program's own lines: a launcher may add its own.
  log.clear();
  std::string all = test::read_file(log_path);
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    std::string line = all.substr(
        at, end == std::string::npos ? std::string::npos : end + 1 - at);
    if (line.compare(0, 9, "dictorn: ") == 0) {
      log += line;
    }
    at = end == std::string::npos ? all.size() : end + 1;
  }
  return result;
}

// A 500 also writes one line to standard error, for the server's error
// log, with the file's full path; the answer keeps the bare name. Other
// answers, the page and the console write nothing there.
TEST_F(ApiRun, FailureIsLoggedWithItsFullPath) {
  test::make_files(dir_.path(), {{"dictorn32.conf", ""}});
  write_file(dir_.file("dictorn.txt"), "");
  auto run_logged = [&](const std::vector<std::string>& env, std::string& log) {
    return logged_run(dir_.path(), env, log);
  };
  std::string log;
  for (int i = 0; i < 2; ++i) {  // rebuilt, then with the index
    RunResult failed = run_logged({"PATH_INFO=/daily"}, log);
    EXPECT_EQ(
        error_answer("500 Internal Server Error", "error reading dictorn.txt"),
        failed.output);
    EXPECT_EQ(expected("dictorn: error reading " +
                       test::shown_path(dir_.file("dictorn.txt")) + "\n"),
              log);
  }
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"PATH_INFO=/nowhere"},
        std::vector<std::string>{"QUERY_STRING=next=1"}}) {
    run_logged(env, log);
    EXPECT_EQ("", log) << env[0];
  }
}

// The line on standard error is one plain line whatever the directory's
// name holds: DEL, a C1 control (0x9B starts an escape sequence on an 8-bit
// terminal) and U+202E (which turns the rest of a line around) are each
// written as "?"; the answer keeps the bare name.
TEST_F(ApiRun, TheLogLineIsPlainWhateverThePath) {
  if (test::windows_program()) {
    GTEST_SKIP() << "Wine gives the Windows program such a name otherwise";
  }
  const std::string odd = dir_.file(
      "a\x7f"
      "b\x9b"
      "31mc\xe2\x80\xae"
      "d");
  test::make_directory(odd);
  test::make_files(odd, {{"dictorn32.conf", ""}, {"dictorn.txt", ""}});
  std::string log;
  RunResult failed = logged_run(odd, {"PATH_INFO=/daily"}, log);
  EXPECT_EQ(
      error_answer("500 Internal Server Error", "error reading dictorn.txt"),
      failed.output);
  EXPECT_EQ(
      "dictorn: error reading " + dir_.path() + "/a?b?31mc?d/dictorn.txt\n",
      log);
}

}  // namespace
