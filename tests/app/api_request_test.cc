#include "app/api_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/state.h"
#include "test_support.h"

namespace {

using test::run_in_child;

constexpr char json_headers[] =
    "Content-Type: application/json; charset=utf-8\n"
    "Access-Control-Allow-Origin: *\n";

// 2026-12-11 00:00:00 UTC.
constexpr int64_t day_start = 1796947200;

TEST(ApiPath, Routes) {
  // What a route asks of the selection: nothing (a random quote), the quote
  // of the day, or a number as written.
  enum Asks { nothing, day, number };
  const struct {
    const char* path;
    ApiRoute route;
    bool plain_text;
    Asks asks;
    int32_t number;
  } cases[] = {
      {"", ApiRoute::none, false, nothing, 0},
      {"/", ApiRoute::none, false, nothing, 0},
      {"/daily", ApiRoute::daily, false, day, 0},
      {"/daily.txt", ApiRoute::daily, true, day, 0},
      {"/random", ApiRoute::random, false, nothing, 0},
      {"/random.txt", ApiRoute::random, true, nothing, 0},
      {"/quote/12", ApiRoute::quote, false, number, 12},
      {"/quote/12.txt", ApiRoute::quote, true, number, 12},
      {"/quote/0", ApiRoute::quote, false, number, 0},
      {"/quote/007", ApiRoute::quote, false, number, 7},
      {"/quote/-5", ApiRoute::quote, false, number, -5},
      {"/quote/+4", ApiRoute::quote, false, number, 4},
      // Beyond 32 bits the number saturates; the selection clamps it.
      {"/quote/99999999999", ApiRoute::quote, false, number, INT32_MAX},
      {"/quote/-99999999999", ApiRoute::quote, false, number, INT32_MIN},
      // Not a route: no digits, junk after them, other spellings.
      {"/quote/", ApiRoute::not_found, false, nothing, 0},
      {"/quote/.txt", ApiRoute::not_found, false, nothing, 0},
      {"/quote/-", ApiRoute::not_found, false, nothing, 0},
      {"/quote/12x", ApiRoute::not_found, false, nothing, 0},
      {"/quote/1 2", ApiRoute::not_found, false, nothing, 0},
      {"/quote/ 12", ApiRoute::not_found, false, nothing, 0},
      {"/quote/12/", ApiRoute::not_found, false, nothing, 0},
      {"/quote/12.json", ApiRoute::not_found, false, nothing, 0},
      {"/quote", ApiRoute::not_found, false, nothing, 0},
      {"/quotes/1", ApiRoute::not_found, false, nothing, 0},
      {"/daily/", ApiRoute::not_found, false, nothing, 0},
      {"/Daily", ApiRoute::not_found, false, nothing, 0},
      {"/daily.TXT", ApiRoute::not_found, false, nothing, 0},
      {"/daily.txt.txt", ApiRoute::not_found, false, nothing, 0},
      {".txt", ApiRoute::not_found, false, nothing, 0},
      {"daily", ApiRoute::not_found, false, nothing, 0},
      {"//daily", ApiRoute::not_found, false, nothing, 0},
      {"/random?x=1", ApiRoute::not_found, false, nothing, 0},
  };
  for (const auto& c : cases) {
    ApiRequest request;
    request.route = ApiRoute::random;
    RequestOptions options;
    read_api_path(c.path, request, options);
    EXPECT_EQ(c.route, request.route) << c.path;
    EXPECT_EQ(c.plain_text, request.plain_text) << c.path;
    EXPECT_EQ(c.asks == day, options.daily_given) << c.path;
    EXPECT_EQ(c.asks == number, options.next_given) << c.path;
    EXPECT_EQ(c.number, options.next_value) << c.path;
    EXPECT_EQ(nullptr, options.request_error) << c.path;
  }
}

TEST(ApiPath, FromTheEnvironment) {
  const struct {
    std::vector<const char*> environment;
    ApiRoute route;
  } cases[] = {
      {{"QUERY_STRING=next=3"}, ApiRoute::none},
      {{"PATH_INFO=/daily"}, ApiRoute::daily},
      {{"PATH_INFO="}, ApiRoute::none},
      {{"PATH_INFOX=/daily"}, ApiRoute::none},
      {{"SCRIPT_NAME=/cgi-bin/dictorn", "PATH_INFO=/random"},
       ApiRoute::random},
      // The whole request path, as IIS hands it by default.
      {{"SCRIPT_NAME=/cgi-bin/dictorn.exe",
        "PATH_INFO=/cgi-bin/dictorn.exe/quote/3"},
       ApiRoute::quote},
      {{"PATH_INFO=/cgi-bin/dictorn.exe", "SCRIPT_NAME=/cgi-bin/dictorn.exe"},
       ApiRoute::none},
      {{"SCRIPT_NAME=/cgi-bin/dictorn", "PATH_INFO=/cgi-bin/other"},
       ApiRoute::not_found},
      // Only a whole address is taken off: a program at the site's root.
      {{"SCRIPT_NAME=/", "PATH_INFO=/daily"}, ApiRoute::daily},
      {{"SCRIPT_NAME=/cgi-bin/d", "PATH_INFO=/cgi-bin/daily"},
       ApiRoute::not_found},
  };
  for (const auto& c : cases) {
    test::CleanState clean;
    std::vector<char*> environment;
    for (const char* entry : c.environment) {
      environment.push_back(const_cast<char*>(entry));
    }
    environment.push_back(nullptr);
    read_api_request(environment.data());
    EXPECT_EQ(c.route, api_request.route) << c.environment.back();
  }
}

// The answer for the quote whose text (as read_quote_text leaves it) is in
// line_buffer, with 109 quotes in the file.
std::string answer(ApiRoute route, bool plain_text, int32_t quote,
                   const char* text, bool preformatted, int64_t now = 0) {
  test::CleanState clean;
  page_mode = true;
  output_form = OutputForm::api;
  api_request.route = route;
  api_request.plain_text = plain_text;
  quote_count = 109;
  last_quote = 108;
  current_quote = quote;
  daily_seconds = now;
  snprintf(line_buffer, sizeof line_buffer, "%s", text);
  return test::capture_stdout([&] { write_api_answer(preformatted); });
}

TEST(ApiAnswer, EachRoute) {
  const char* bird =
      "  The early bird catches the worm;^the second mouse gets the cheese. "
      "` Proverb";
  const std::string bird_json =
      R"("lines": ["The early bird catches the worm;", )"
      R"("the second mouse gets the cheese."], "author": "Proverb", )"
      R"("preformatted": false)";
  const std::string bird_text =
      "  The early bird catches the worm;\n"
      "the second mouse gets the cheese.\n" +
      std::string(55, ' ') + "- Proverb\n\n";
  const struct {
    const char* name;
    std::string got;
    std::string want;
  } cases[] = {
      {"daily", answer(ApiRoute::daily, false, 12, bird, false,
                       day_start + 20 * 3600),
       std::string(json_headers) +
           "Cache-Control: public, max-age=14400\n\n"
           R"({"number": 12, "count": 109, "date": "2026-12-11", )" +
           bird_json + R"(, "next": 13, "previous": 11})" "\n"},
      {"quote", answer(ApiRoute::quote, false, 12, bird, false),
       std::string(json_headers) + "Cache-Control: public, max-age=300\n\n" +
           R"({"number": 12, "count": 109, )" + bird_json +
           R"(, "next": 13, "previous": 11})" "\n"},
      {"random, first quote",
       answer(ApiRoute::random, false, 0, "  Hi", false),
       std::string(json_headers) + "Cache-Control: no-store\n\n" +
           R"({"number": 0, "count": 109, "lines": ["Hi"], "author": null, )"
           R"("preformatted": false, "next": 1, "previous": 108})" "\n"},
      {"last quote, preformatted",
       answer(ApiRoute::quote, false, 108, "  x^y", true),
       std::string(json_headers) + "Cache-Control: public, max-age=300\n\n" +
           R"({"number": 108, "count": 109, "lines": ["  x", "y"], )"
           R"("author": null, "preformatted": true, "next": 0, )"
           R"("previous": 107})" "\n"},
      {"daily.txt", answer(ApiRoute::daily, true, 12, bird, false,
                           day_start + 86399),
       "Content-Type: text/plain; charset=utf-8\n"
       "Access-Control-Allow-Origin: *\n"
       "Cache-Control: public, max-age=1\n\n" + bird_text},
      {"quote.txt, Windows-1252",
       answer(ApiRoute::quote, true, 3, "  caf\xE9--bar", false),
       "Content-Type: text/plain; charset=windows-1252\n"
       "Access-Control-Allow-Origin: *\n"
       "Cache-Control: public, max-age=300\n\n"
       "  caf\xE9--bar\n\n"},
      {"random.txt, preformatted",
       answer(ApiRoute::random, true, 3, "a  b^c", true),
       "Content-Type: text/plain; charset=utf-8\n"
       "Access-Control-Allow-Origin: *\n"
       "Cache-Control: no-store\n\n"
       "a  b\nc\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, c.got) << c.name;
  }
}

TEST(ApiAnswer, UnknownRouteIsNotFoundWithoutTouchingFiles) {
  test::CleanState clean;
  page_mode = true;
  output_form = OutputForm::api;
  api_request.route = ApiRoute::not_found;
  test::RunResult ending = run_in_child(refuse_unknown_route);
  EXPECT_EQ(1, ending.status);
  EXPECT_EQ(std::string("Status: 404 Not Found\n") + json_headers +
                "Cache-Control: no-store\n\n"
                "{\"error\": \"unknown route: use /daily, /random or "
                "/quote/N, each also with .txt\"}\n",
            ending.output);
}

}  // namespace
