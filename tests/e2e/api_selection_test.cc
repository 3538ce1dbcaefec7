// The quote API's selection beyond a number and a day, end to end: the
// author and word filters, several quotes at once, ids, collections,
// conditional requests, the quote of the day within a length and the Atom
// feed. The built program runs in a fresh directory as a web server runs
// it; answers are compared byte for byte.

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "select/selection.h"
#include "select/shuffle.h"
#include "test_support.h"

namespace {

using test::date_of;
using test::expected;
using test::RunResult;
using test::write_file;

// Authors, Windows-1252 and UTF-8 lines, markup and HTML; each quote's
// members as JSON gives them.
const struct {
  const char* line;
  const char* members;
} quotes[] = {
    {"Still waters run deep. ` Old proverb",
     R"("lines": ["Still waters run deep."], "author": "Old proverb", )"
     R"("preformatted": false, "length": 22)"},
    {"The early bird^catches the worm ` Proverb",
     R"("lines": ["The early bird", "catches the worm"], )"
     R"("author": "Proverb", "preformatted": false, "length": 31)"},
    {"caf\xE9 au lait ` Fr\xE8re Jacques",
     "\"lines\": [\"caf\xC3\xA9 au lait\"], \"author\": \"Fr\xC3\xA8re "
     "Jacques\", \"preformatted\": false, \"length\": 12"},
    {"Na\xC3\xAFve d\xC3\xA9j\xC3\xA0 vu ` Z\xC3\xB6\x65",
     "\"lines\": [\"Na\xC3\xAFve d\xC3\xA9j\xC3\xA0 vu\"], \"author\": "
     "\"Z\xC3\xB6\x65\", \"preformatted\": false, \"length\": 13"},
    {"`  x = 1^  y = 2 ` Book of Code",
     R"("lines": ["  x = 1", "  y = 2"], "author": "Book of Code", )"
     R"("preformatted": true, "length": 15)"},
    {"A stitch in time saves nine.",
     R"("lines": ["A stitch in time saves nine."], "author": null, )"
     R"("preformatted": false, "length": 28)"},
    {"\x93Quoted\x94 <b>words</b> & more -- said twice ` Anon",
     "\"lines\": [\"\xE2\x80\x9CQuoted\xE2\x80\x9D <b>words</b> & more "
     "\xE2\x80\x94 said twice\"], \"author\": \"Anon\", \"preformatted\": "
     "false, \"length\": 41"},
    {"WATERS of the deep ` Sea Shanty",
     R"("lines": ["WATERS of the deep"], "author": "Sea Shanty", )"
     R"("preformatted": false, "length": 18)"},
};
constexpr int quote_count = sizeof quotes / sizeof quotes[0];

constexpr char json_type[] = "application/json; charset=utf-8";
constexpr char quote_caching[] = "public, max-age=300, stale-if-error=86400";
constexpr char day_caching[] = "public, max-age=86400, stale-if-error=86400";

std::string quote_file() {
  std::string bytes;
  for (const auto& quote : quotes) {
    bytes += std::string(quote.line) + "\n";
  }
  return bytes;
}

std::string headers(const char* type, const std::string& cache, bool tagged) {
  return std::string("Content-Type: ") + type +
         "\nAccess-Control-Allow-Origin: *\n" +
         (tagged ? "ETag: \"?\"\n" : "") + "Cache-Control: " + cache + "\n\n";
}

// Quote n's JSON object.
std::string json_object(int n, const std::string& date = "") {
  int next = n == quote_count - 1 ? 0 : n + 1;
  int previous = n == 0 ? quote_count - 1 : n - 1;
  return "{\"number\": " + std::to_string(n) + ", \"id\": \"" +
         test::quote_id(quotes[n].line) +
         "\", \"count\": " + std::to_string(quote_count) + ", " +
         (date.empty() ? "" : "\"date\": \"" + date + "\", ") +
         quotes[n].members + ", \"next\": " + std::to_string(next) +
         ", \"previous\": " + std::to_string(previous) + "}";
}

std::string error_answer(const char* status, const std::string& message,
                         const std::string& cache = "no-store") {
  return expected(std::string("Status: ") + status + "\n" +
                  headers(json_type, cache, false) + "{\"error\": \"" +
                  message + "\"}\n");
}

// The numbers of the quotes in a JSON list of quote objects of the
// fixture, in their order; a list that is anything else fails the test.
std::vector<int> listed_numbers(const std::string& body) {
  std::vector<int> numbers;
  EXPECT_EQ('[', body.front()) << body;
  const std::string end = expected("]\n");
  EXPECT_EQ(body.size() - end.size(), body.rfind(end)) << body;
  for (size_t at = 1; at < body.size() - end.size();) {
    int found = -1;
    for (int n = 0; n < quote_count && found < 0; ++n) {
      std::string object = json_object(n);
      found = body.compare(at, object.size(), object) == 0 ? n : -1;
    }
    if (found < 0) {
      ADD_FAILURE() << "no quote object at " << at << ": " << body;
      break;
    }
    numbers.push_back(found);
    at += json_object(found).size();
    if (body.compare(at, 2, ", ") == 0) {
      at += 2;
    }
  }
  return numbers;
}

class ApiSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("dictorn.txt"), quote_file());
    write_file(dir_.file("dictorn32.conf"), "");
  }

  // The run's output, its entity tags masked and kept in tags_.
  RunResult get(const std::string& path, const std::string& query = "",
                const std::string& if_none_match = "") {
    std::vector<std::string> env = {
        "PATH_INFO=" + path, "QUERY_STRING=" + query, "REQUEST_METHOD=GET"};
    if (!if_none_match.empty()) {
      env.push_back("HTTP_IF_NONE_MATCH=" + if_none_match);
    }
    RunResult result = test::run_program(dir_.path(), {}, env);
    tags_.clear();
    result.output = test::masked_tags(result.output, &tags_);
    return result;
  }

  // The body of a 200 answer (behind its headers).
  std::string body_of(const RunResult& result) {
    std::string end = expected("\n\n");
    size_t at = result.output.find(end);
    EXPECT_NE(std::string::npos, at) << result.output;
    return at == std::string::npos ? "" : result.output.substr(at + end.size());
  }

  test::TempDir dir_;
  std::vector<std::string> tags_;
};

// Each filter's fitting quotes, exactly: limit=50 lists all of them, and
// each single answer is one of them.
TEST_F(ApiSelection, AuthorAndWordFilters) {
  const struct {
    const char* query;
    std::set<int> fitting;  // empty: none fits
  } cases[] = {
      {"author=proverb", {0, 1}},
      {"author=PROVERB", {0, 1}},
      {"author=old+proverb", {0}},
      {"author=Fr%C3%A8re", {2}},  // a Windows-1252 line read as such
      {"author=Z%C3%B6e", {3}},    // a UTF-8 line
      {"author=fr%E8re", {}},      // not UTF-8: 400, below
      {"query=waters", {0, 7}},
      {"query=DEEP", {0, 7}},
      {"query=early+bird+catches", {1}},  // lines joined by one space
      {"query=bird%5Ecatches", {}},
      {"query=proverb", {0, 1}},   // the author too
      {"query=deep+%60+old", {}},  // not across text and author
      {"query=caf%C3%A9", {2}},
      {"query=d%C3%A9j%C3%A0", {3}},
      {"query=%E2%80%9Cquoted%E2%80%9D", {6}},
      {"query=more+%E2%80%94+said", {6}},  // a dash is U+2014
      {"query=more+--+said", {}},
      {"query=%3Cb%3Ewords", {6}},
      {"query=x+%3D+1", {4}},
      {"query=", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"author=proverb&query=early", {1}},
      {"author=proverb&maxLength=22", {0}},
      {"query=the&minLength=20", {1}},
      {"author=nobody", {}},
      {"Author=nobody&cache=1", {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    if (std::string(c.query).find("%E8") != std::string::npos) {
      EXPECT_EQ(error_answer("400 Bad Request",
                             "bad author or query: at most 200 bytes of "
                             "UTF-8, percent-encoded"),
                get("/random", c.query).output);
      continue;
    }
    if (c.fitting.empty()) {
      for (const char* path : {"/random", "/random.txt"}) {
        RunResult result = get(path, c.query);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(error_answer("404 Not Found", "no quote fits"),
                  result.output);
      }
      EXPECT_EQ(error_answer("404 Not Found", "no quote fits"),
                get("/random", std::string(c.query) + "&limit=5").output);
      continue;
    }
    RunResult all = get("/random", std::string(c.query) + "&limit=50");
    EXPECT_EQ(0u,
              all.output.find(expected(headers(json_type, "no-store", false))));
    std::vector<int> listed = listed_numbers(body_of(all));
    EXPECT_EQ(c.fitting, std::set<int>(listed.begin(), listed.end()));
    EXPECT_EQ(c.fitting.size(), listed.size());
    for (int i = 0; i < 4; ++i) {
      RunResult one = get("/random", c.query);
      bool fits = false;
      for (int n : c.fitting) {
        fits = fits ||
               one.output == expected(headers(json_type, "no-store", false) +
                                      json_object(n) + "\n");
      }
      EXPECT_TRUE(fits) << one.output;
    }
  }
}

// A quote found by the pass: one among many, by author and by words.
TEST_F(ApiSelection, FilterPassFindsTheOnlyFittingQuote) {
  std::string many;
  for (int i = 0; i < 5000; ++i) {
    many += i == 4321 ? "The one quote ` R\xE9my\n" : "Some words ` Someone\n";
  }
  write_file(dir_.file("dictorn.txt"), many);
  for (const char* query :
       {"author=r%C3%A9my", "query=ONE+QUOTE", "query=r%C3%A9my&limit=50"}) {
    SCOPED_TRACE(query);
    RunResult result = get("/random", query);
    EXPECT_NE(std::string::npos, result.output.find("{\"number\": 4321, "))
        << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("\"number\": 1"))
        << result.output;
  }
}

TEST_F(ApiSelection, SeveralQuotesAtOnce) {
  for (int limit : {1, 3, 8, 50}) {
    SCOPED_TRACE(limit);
    RunResult result = get("/random", "limit=" + std::to_string(limit));
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(0u, result.output.find(
                      expected(headers(json_type, "no-store", false))));
    std::vector<int> listed = listed_numbers(body_of(result));
    EXPECT_EQ(static_cast<size_t>(std::min(limit, quote_count)), listed.size());
    EXPECT_EQ(listed.size(),
              std::set<int>(listed.begin(), listed.end()).size());
  }
  // The console's text of each, one after another.
  RunResult text = get("/random.txt", "limit=50&query=waters");
  EXPECT_EQ(1, text.status);
  // The author on a line of its own, flush with the 64th column.
  auto shown = [](const std::string& words, const std::string& author) {
    return "  " + words + "\n" + std::string(62 - author.size(), ' ') + "- " +
           author + "\n\n";
  };
  std::string still = shown("Still waters run deep.", "Old proverb");
  std::string shanty = shown("WATERS of the deep", "Sea Shanty");
  std::string head = headers("text/plain; charset=utf-8", "no-store", false);
  EXPECT_TRUE(text.output == expected(head + still + shanty) ||
              text.output == expected(head + shanty + still))
      << text.output;
  // One Windows-1252 line makes the whole text Windows-1252.
  RunResult mixed = get("/random.txt", "limit=50&query=au+lait");
  EXPECT_EQ(0u, mixed.output.find(expected(headers(
                    "text/plain; charset=windows-1252", "no-store", false))))
      << mixed.output;
  for (const char* bad :
       {"limit=0", "limit=51", "limit=", "limit=two", "limit=-3", "limit=+3"}) {
    EXPECT_EQ(error_answer("400 Bad Request",
                           "bad limit: use limit=N, N from 1 to 50"),
              get("/random", bad).output)
        << bad;
  }
  // HEAD: the headers alone.
  RunResult head_only = test::run_program(
      dir_.path(), {},
      {"PATH_INFO=/random", "QUERY_STRING=limit=3", "REQUEST_METHOD=HEAD"});
  EXPECT_EQ(expected(headers(json_type, "no-store", false)), head_only.output);
}

// An id names the same words wherever they stand: after a line is put in
// front, after the file is sorted, in a collection.
TEST_F(ApiSelection, IdsSurviveEditsOfTheFile) {
  const std::string stitch = quotes[5].line;
  const std::string id = test::quote_id(stitch);
  RunResult first = get("/id/" + id);
  EXPECT_EQ(1, first.status);
  EXPECT_EQ(
      expected(headers(json_type, quote_caching, true) + json_object(5) + "\n"),
      first.output);
  EXPECT_EQ(body_of(first), body_of(get("/quote/5")));
  RunResult text = get("/id/" + id + ".txt");
  EXPECT_EQ(expected(headers("text/plain; charset=utf-8", quote_caching, true) +
                     "  " + stitch + "\n\n"),
            text.output);

  std::vector<std::string> lines;
  for (const auto& quote : quotes) {
    lines.push_back(quote.line);
  }
  lines.insert(lines.begin(), "A new first quote.");
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) {
    sorted += line + "\r\n";  // CR LF line ends are no part of the id
  }
  write_file(dir_.file("dictorn.txt"), sorted);
  int at = static_cast<int>(std::find(lines.begin(), lines.end(), stitch) -
                            lines.begin());
  ASSERT_NE(5, at);
  RunResult moved = get("/id/" + id);
  EXPECT_EQ(1, moved.status);
  EXPECT_NE(std::string::npos,
            moved.output.find("{\"number\": " + std::to_string(at) +
                              ", \"id\": \"" + id + "\", \"count\": 9, "))
      << moved.output;
  EXPECT_NE(std::string::npos, moved.output.find(quotes[5].members));

  // The first of two equal lines; none at all.
  write_file(dir_.file("dictorn.txt"),
             "x\n" + stitch + "\ny\n" + stitch + "\n");
  EXPECT_NE(std::string::npos,
            get("/id/" + id).output.find("{\"number\": 1, "));
  EXPECT_EQ(
      error_answer("404 Not Found", "no such quote", "public, max-age=60"),
      get("/id/0123456789abcdef").output);
}

// Each cacheable answer carries a strong entity tag; If-None-Match with it
// (alone, weak, in a list, or "*") is a 304 with the same tag and caching
// and no body; another tag is the whole answer. /random has no tag.
TEST_F(ApiSelection, ConditionalRequests) {
  write_file(dir_.file("dictorn-humor.txt"), "Knock knock.\nWho is there?\n");
  const std::string today = date_of(time(nullptr) / 86400);
  const struct {
    std::string path;
    std::string query;
  } routes[] = {
      {"/quote/1", ""},
      {"/quote/1.txt", ""},
      {"/daily/2026-12-13", ""},
      {"/daily/2026-12-13.txt", "collection=humor"},
      {"/daily/2026-12-13", "maxLength=20"},
      {"/id/" + test::quote_id(quotes[2].line), ""},
      {"/id/" + test::quote_id("Who is there?") + ".txt", "collection=humor"},
      {"/collections", ""},
      {"/daily", ""},
      {"/daily.atom", ""},
      {"/daily.atom", "collection=humor"},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.path + "?" + route.query);
    RunResult full = get(route.path, route.query);
    ASSERT_EQ(1u, tags_.size()) << full.output;
    std::string tag = "\"" + tags_[0] + "\"";
    // The Cache-Control line, its line end left out.
    std::string caching =
        full.output.substr(full.output.find("Cache-Control:"));
    caching = caching.substr(0, caching.find_first_of("\r\n"));
    bool daily =
        route.path.rfind("/daily", 0) == 0 && route.path.find("/daily/") != 0;
    for (const std::string& list :
         {tag, "W/" + tag, "\"x\", " + tag + " ", std::string("*")}) {
      SCOPED_TRACE(list);
      RunResult result = get(route.path, route.query, list);
      EXPECT_EQ(1, result.status);
      std::string want =
          "Status: 304 Not Modified\n"
          "Access-Control-Allow-Origin: *\n"
          "ETag: \"?\"\n";
      if (daily) {
        // /daily's lifetime counts down between the runs.
        EXPECT_EQ(0u, result.output.find(expected(want))) << result.output;
        EXPECT_EQ(expected("\n\n"),
                  result.output.substr(result.output.size() -
                                       2 * expected("\n").size()));
        EXPECT_EQ(std::string::npos, result.output.find("{"));
      } else {
        EXPECT_EQ(expected(want + caching + "\n\n"), result.output);
      }
      ASSERT_EQ(1u, tags_.size());
      EXPECT_EQ(tag, "\"" + tags_[0] + "\"");
    }
    // HEAD: the same headers, no body.
    RunResult head = test::run_program(
        dir_.path(), {},
        {"PATH_INFO=" + route.path, "QUERY_STRING=" + route.query,
         "REQUEST_METHOD=HEAD"});
    std::string headers_end = expected("\n\n");
    size_t headers_size = full.output.find(headers_end) + headers_end.size();
    std::string head_output = test::masked_tags(head.output);
    EXPECT_EQ(head_output.size(),
              head_output.find(headers_end) + headers_end.size())
        << head_output;
    if (!daily) {
      EXPECT_EQ(full.output.substr(0, headers_size), head_output);
    }
    RunResult other = get(route.path, route.query, "\"0123456789abcdef\"");
    if (!daily) {
      EXPECT_EQ(full.output, other.output);
    }
  }
  // An edit of the quote's words gives a new tag.
  RunResult before = get("/quote/1");
  std::string old_tag = tags_.at(0);
  std::string edited = quote_file();
  edited.replace(edited.find("early"), 5, "EARLY");
  write_file(dir_.file("dictorn.txt"), edited);
  RunResult after = get("/quote/1", "", "\"" + old_tag + "\"");
  EXPECT_EQ(0u, after.output.find(expected("Content-Type: ")));
  EXPECT_NE(old_tag, tags_.at(0));
  // No tag on /random, and no 304.
  RunResult random = get("/random", "", "*");
  EXPECT_EQ(
      0u, random.output.find(expected(headers(json_type, "no-store", false))));
  EXPECT_TRUE(tags_.empty());
}

TEST_F(ApiSelection, Collections) {
  test::make_files(dir_.path(),
                   {{"dictorn-humor.txt", "One.\nTwo ` Me\nThree.\n"},
                    {"dictorn-old-sayings.txt", "Old one.\nOld two.\n"},
                    {"dictorn-Bad.txt", "x\n"},
                    {"dictorn-.txt", "x\n"},
                    {"dictorn-a.b.txt", "x\n"},
                    {"dictorn-humor.txt.bak", "x\n"},
                    {"dictorn-dir.txt/", ""},
                    {"x.txt", "Outside.\n"}});
  RunResult listed = get("/collections");
  EXPECT_EQ(1, listed.status);
  EXPECT_EQ(expected(headers(json_type, quote_caching, true) +
                     "{\"collections\": [{\"name\": \"humor\", \"count\": "
                     "3}, {\"name\": \"old-sayings\", \"count\": 2}]}\n"),
            listed.output);
  EXPECT_TRUE(test::path_exists(dir_.file("dictorn-humor.ndx")));
  EXPECT_EQ(expected(headers("text/plain; charset=utf-8", quote_caching, true) +
                     "humor 3\nold-sayings 2\n"),
            get("/collections.txt").output);

  RunResult quote = get("/quote/1", "collection=humor");
  EXPECT_EQ(expected(headers(json_type, quote_caching, true) +
                     "{\"number\": 1, \"id\": \"" + test::quote_id("Two ` Me") +
                     "\", \"count\": 3, \"lines\": [\"Two\"], \"author\": "
                     "\"Me\", \"preformatted\": false, \"length\": 3, "
                     "\"next\": 2, \"previous\": 0}\n"),
            quote.output);
  RunResult random = get("/random", "collection=old-sayings&query=TWO");
  EXPECT_NE(std::string::npos, random.output.find("\"Old two.\""))
      << random.output;
  RunResult by_id = get("/id/" + test::quote_id("Three."), "collection=humor");
  EXPECT_NE(std::string::npos, by_id.output.find("{\"number\": 2, "));
  EXPECT_EQ(
      error_answer("404 Not Found", "no such quote", "public, max-age=60"),
      get("/id/" + test::quote_id("Three.")).output);

  for (const char* query :
       {"collection=nope", "collection=../x", "collection=%2e%2e",
        "collection=..%2fx", "collection=Bad", "collection=a.b",
        "collection=dir", "collection=x"}) {
    for (const char* path : {"/daily", "/random", "/quote/0", "/daily.atom"}) {
      SCOPED_TRACE(std::string(path) + "?" + query);
      RunResult result = get(path, query);
      EXPECT_EQ(1, result.status);
      EXPECT_EQ(error_answer("404 Not Found", "no such collection",
                             "public, max-age=60"),
                result.output);
    }
  }
  // An empty name is the main file.
  EXPECT_EQ(get("/quote/3").output, get("/quote/3", "collection=").output);
}

// Two collections of the same size each show every quote once per cycle,
// in orders of their own, and not the main file's.
TEST_F(ApiSelection, EachCollectionHasItsOwnDailyOrder) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) {
    thirty += "Quote " + std::to_string(i) + ".\n";
  }
  test::make_files(dir_.path(), {{"dictorn.txt", thirty},
                                 {"dictorn-a.txt", thirty},
                                 {"dictorn-b.txt", thirty}});
  std::vector<std::vector<int>> orders;
  for (const char* collection : {"", "a", "b"}) {
    std::vector<int> order;
    // Days 20790 .. 20819: one whole cycle of 30.
    for (int64_t day = 20790; day < 20820; ++day) {
      RunResult result = get("/daily/" + date_of(day),
                             std::string("collection=") + collection);
      size_t at = result.output.find("{\"number\": ");
      EXPECT_NE(std::string::npos, at) << result.output;
      order.push_back(std::stoi(result.output.substr(at + 11)));
      EXPECT_EQ(daily_quote(day, 30, collection_salt(collection)),
                order.back());
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 30; ++i) {
      EXPECT_EQ(i, sorted[static_cast<size_t>(i)]) << collection;
    }
    orders.push_back(order);
  }
  EXPECT_NE(orders[0], orders[1]);
  EXPECT_NE(orders[0], orders[2]);
  EXPECT_NE(orders[1], orders[2]);
}

// /daily within a length: the first quote along the day's cycle order, from
// the day's own place, that fits; the same for every request of the day.
TEST_F(ApiSelection, DailyWithinALength) {
  // Quote i is i + 1 characters long; 40 quotes, so that the fitting quote
  // can lie beyond the draws, where the pass finds it.
  std::string lines;
  for (int i = 0; i < 40; ++i) {
    lines += std::string(static_cast<size_t>(i + 1),
                         static_cast<char>('a' + i % 26)) +
             "\n";
  }
  test::make_files(dir_.path(),
                   {{"dictorn.txt", lines}, {"dictorn-c.txt", lines}});
  const struct {
    const char* bounds;
    int min_length;
    int max_length;
  } cases[] = {
      {"maxLength=40", 0, 40},
      {"maxLength=20", 0, 20},
      {"maxLength=1", 0, 1},
      {"minLength=40", 40, 1000},
      {"minLength=39&maxLength=39", 39, 39},
      {"minLength=10&maxLength=12", 10, 12},
  };
  int beyond_draws = 0;
  for (const auto& c : cases) {
    for (const char* collection : {"", "c"}) {
      for (int64_t day : {int64_t{20800}, int64_t{20801}, int64_t{20839}}) {
        SCOPED_TRACE(std::string(c.bounds) + ", " + collection + ", " +
                     date_of(day));
        DailyPlace at = daily_place(day, 40, collection_salt(collection));
        int want = -1;
        for (uint32_t step = 0; step < 40 && want < 0; ++step) {
          int n = static_cast<int>(shuffle((at.place + step) % 40, 40, at.key));
          want = n + 1 >= c.min_length && n + 1 <= c.max_length ? n : -1;
          beyond_draws += want >= 0 && step >= 16;
        }
        RunResult result =
            get("/daily/" + date_of(day),
                std::string(c.bounds) + "&collection=" + collection);
        EXPECT_NE(
            std::string::npos,
            result.output.find("{\"number\": " + std::to_string(want) + ", "))
            << result.output;
        EXPECT_NE(std::string::npos,
                  result.output.find("\"date\": \"" + date_of(day) + "\""));
        EXPECT_EQ(0u, result.output.find(
                          expected(headers(json_type, day_caching, true))));
      }
    }
  }
  EXPECT_GT(beyond_draws, 0) << "no case needs the pass";
  EXPECT_EQ(error_answer("404 Not Found", "no quote fits"),
            get("/daily", "minLength=41").output);
  EXPECT_EQ(error_answer("404 Not Found", "no quote fits"),
            get("/daily/2026-12-13.txt", "maxLength=0").output);
  // The day's own quote when it fits.
  RunResult own = get("/daily/2026-12-13");
  EXPECT_EQ(own.output, get("/daily/2026-12-13", "minLength=0").output);
}

// What Debian's feedparser reads of the feed: whether it complained, the
// feed's title, id and updated, then each entry's id, updated, title and
// content, one field a line.
std::string parsed_feed(const std::string& feed, const test::TempDir& dir) {
  std::string path = dir.file("feed.xml");
  write_file(path, feed);
  std::string command =
      "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c '\n"
      "import sys, feedparser\n"
      "f = feedparser.parse(sys.argv[1])\n"
      "print(f.bozo, f.get(\"bozo_exception\", \"\"))\n"
      "print(f.feed.title); print(f.feed.id); print(f.feed.updated)\n"
      "for e in f.entries:\n"
      "    print(e.id); print(e.updated); print(e.title)\n"
      "    print(e.content[0].type, repr(e.content[0].value))\n"
      "' " +
      path + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run python3";
    return "";
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  EXPECT_EQ(0, pclose(pipe)) << output
                             << "(scripts/deps.sh check installs "
                                "python3-feedparser)";
  return output;
}

// The feed read by a real parser: seven days newest first, each entry's id
// the same on every run, dated at its day's 00:00 UTC, titled by its first
// words, the quote and its author as content.
TEST_F(ApiSelection, AtomFeedOfTheLastSevenDays) {
  // What the parser gives as each quote's title and content.
  const char* readings[][2] = {
      {"Still waters run deep.", "'Still waters run deep.\\n— Old proverb'"},
      {"The early bird catches the worm",
       "'The early bird\\ncatches the worm\\n— Proverb'"},
      {"café au lait", "'café au lait\\n— Frère Jacques'"},
      {"Naïve déjà vu", "'Naïve déjà vu\\n— Zöe'"},
      // The parser trims the content's leading spaces; the feed has them.
      {"x = 1   y = 2", "'x = 1\\n  y = 2\\n— Book of Code'"},
      {"A stitch in time saves nine.", "'A stitch in time saves nine.'"},
      {"“Quoted” <b>words</b> & more — said twice",
       "'“Quoted” <b>words</b> & more — said twice\\n— Anon'"},
      {"WATERS of the deep", "'WATERS of the deep\\n— Sea Shanty'"},
  };
  for (const char* collection : {"", "humor"}) {
    SCOPED_TRACE(collection);
    if (collection[0] != '\0') {
      write_file(dir_.file("dictorn-humor.txt"), quote_file());
    }
    std::string feed;
    std::string again;
    int64_t day = 0;
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << "the day changed on every attempt";
      day = time(nullptr) / 86400;
      RunResult result =
          get("/daily.atom", std::string("collection=") + collection);
      again =
          body_of(get("/daily.atom", std::string("collection=") + collection));
      if (time(nullptr) / 86400 != day) {
        continue;
      }
      EXPECT_EQ(0u, result.output.find(expected(
                        "Content-Type: application/atom+xml; charset=utf-8\n"
                        "Access-Control-Allow-Origin: *\nETag: \"?\"\n"
                        "Cache-Control: public, max-age=")))
          << result.output;
      feed = body_of(result);
      break;
    }
    EXPECT_EQ(feed, again);
    std::string parsed = parsed_feed(feed, dir_);
    std::string title = std::string("Quote of the day") +
                        (collection[0] ? std::string(": ") + collection : "");
    std::vector<std::string> lines;
    for (size_t at = 0; at < parsed.size();) {
      size_t end = parsed.find('\n', at);
      lines.push_back(parsed.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(4u + 7u * 4u, lines.size()) << parsed;
    EXPECT_EQ("False ", lines[0]) << parsed;  // no complaint
    EXPECT_EQ(title, lines[1]);
    EXPECT_EQ(0u, lines[2].find("urn:uuid:"));
    EXPECT_EQ(date_of(day) + "T00:00:00Z", lines[3]);
    std::set<std::string> ids = {lines[2]};
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      size_t at = 4 + 4 * static_cast<size_t>(i);
      int n = daily_quote(day - i, quote_count, collection_salt(collection));
      EXPECT_TRUE(ids.insert(lines[at]).second) << lines[at];
      EXPECT_EQ(0u, lines[at].find("urn:uuid:"));
      EXPECT_EQ(date_of(day - i) + "T00:00:00Z", lines[at + 1]);
      EXPECT_EQ(readings[n][0], lines[at + 2]);
      EXPECT_EQ(std::string("text/plain ") + readings[n][1], lines[at + 3]);
    }
  }
}

// A long first line makes a title of its first words, cut at a space; a
// quote without words is titled by its day.
TEST_F(ApiSelection, FeedTitles) {
  write_file(dir_.file("dictorn.txt"),
             "Every cloud has a silver lining, and every lining has a cloud "
             "somewhere behind it.\n");
  std::string feed = body_of(get("/daily.atom"));
  EXPECT_NE(std::string::npos,
            feed.find("<title>Every cloud has a silver lining, and every "
                      "lining has a\xE2\x80\xA6</title>"))
      << feed;
  write_file(dir_.file("dictorn.txt"), " ` Nobody\n");
  feed = body_of(get("/daily.atom"));
  EXPECT_NE(std::string::npos,
            feed.find("<title>Quote of " + date_of(time(nullptr) / 86400 - 1) +
                      "</title>"))
      << feed;
}

}  // namespace
