#include "app/api_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "run/state.h"
#include "store/quote_text.h"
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
      {"/daily/2026-12-13", ApiRoute::dated, false, day, 0},
      {"/daily/2026-12-13.txt", ApiRoute::dated, true, day, 0},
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
      {"/daily/2026-12-1", ApiRoute::not_found, false, nothing, 0},
      {"/daily/2026-12-013", ApiRoute::not_found, false, nothing, 0},
      {"/daily/2026-13-01", ApiRoute::not_found, false, nothing, 0},
      {"/daily/2026-12-13/", ApiRoute::not_found, false, nothing, 0},
      {"/daily/2026-12-13.json", ApiRoute::not_found, false, nothing, 0},
      {"/daily/1969-12-31", ApiRoute::not_found, false, nothing, 0},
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

// The dated route asks for the quote of its own day: any second of it.
TEST(ApiPath, DatedRouteGivesItsDay) {
  const struct {
    const char* path;
    int64_t day;  // days since 1970-01-01
  } cases[] = {
      {"/daily/1970-01-01", 0},
      {"/daily/2026-12-13", 20800},
      {"/daily/2026-12-13.txt", 20800},
      {"/daily/9999-12-31", 2932896},
  };
  for (const auto& c : cases) {
    ApiRequest request;
    RequestOptions options;
    read_api_path(c.path, request, options);
    EXPECT_EQ(ApiRoute::dated, request.route) << c.path;
    EXPECT_TRUE(options.day_given) << c.path;
    EXPECT_EQ(c.day, options.day_seconds / 86400) << c.path;
  }
}

// read_api_request over exactly `entries`.
void read_environment(const std::vector<const char*>& entries) {
  std::vector<char*> environment;
  for (const char* entry : entries) {
    environment.push_back(const_cast<char*>(entry));
  }
  environment.push_back(nullptr);
  read_api_request(environment.data());
}

TEST(ApiPath, FromTheEnvironment) {
  const struct {
    std::vector<const char*> environment;
    ApiRoute route;
  } cases[] = {
      {{"PATH_INFO=/quote/3", "QUERY_STRING=next=4"}, ApiRoute::quote},
      {{"QUERY_STRING=next=3"}, ApiRoute::none},
      {{"PATH_INFO=/daily"}, ApiRoute::daily},
      {{"PATH_INFO="}, ApiRoute::none},
      {{"PATH_INFOX=/daily"}, ApiRoute::none},
      {{"SCRIPT_NAME=/cgi-bin/dictorn", "PATH_INFO=/random"}, ApiRoute::random},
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
    read_environment(c.environment);
    EXPECT_EQ(c.route, api_request.route) << c.environment.back();
  }
}

// The method, /random's length bounds from the query (other parameters
// passed over), and what a preflight asks to send.
TEST(ApiPath, MethodBoundsAndAskedHeaders) {
  constexpr int32_t most = INT32_MAX;
  const char* bad = "bad length bound";
  const struct {
    std::vector<const char*> environment;
    ApiMethod method;
    int32_t min_length;
    int32_t max_length;
    const char* bad_query;  // its start, or null
    const char* asked_headers;
  } cases[] = {
      {{"PATH_INFO=/random"}, ApiMethod::get, 0, most, nullptr, nullptr},
      {{"PATH_INFO=/random", "REQUEST_METHOD=GET"},
       ApiMethod::get,
       0,
       most,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "REQUEST_METHOD=HEAD"},
       ApiMethod::head,
       0,
       most,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "REQUEST_METHOD=OPTIONS",
        "HTTP_ACCESS_CONTROL_REQUEST_HEADERS=x-a, b"},
       ApiMethod::options,
       0,
       most,
       nullptr,
       "x-a, b"},
      {{"PATH_INFO=/random", "REQUEST_METHOD=POST"},
       ApiMethod::other,
       0,
       most,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "REQUEST_METHOD=get"},
       ApiMethod::other,
       0,
       most,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=maxLength=80"},
       ApiMethod::get,
       0,
       80,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random.txt", "QUERY_STRING=x=1&minLength=5&y&maxLength=5"},
       ApiMethod::get,
       5,
       5,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=maxLength=1&maxLength=9"},
       ApiMethod::get,
       0,
       9,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=minLength=0&maxLength=0"},
       ApiMethod::get,
       0,
       0,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=maxLength=99999999999"},
       ApiMethod::get,
       0,
       most,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=maxlength=-1&MinLength="},
       ApiMethod::get,
       0,
       most,
       nullptr,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=maxLength=-1"},
       ApiMethod::get,
       0,
       most,
       bad,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=minLength="},
       ApiMethod::get,
       0,
       most,
       bad,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=minLength=+3"},
       ApiMethod::get,
       0,
       most,
       bad,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=minLength=3x"},
       ApiMethod::get,
       0,
       most,
       bad,
       nullptr},
      {{"PATH_INFO=/random", "QUERY_STRING=minLength=9&maxLength=8"},
       ApiMethod::get,
       9,
       8,
       bad,
       nullptr},
      // Only /random reads the query.
      {{"PATH_INFO=/daily", "QUERY_STRING=maxLength=-1"},
       ApiMethod::get,
       0,
       most,
       nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.back());
    test::CleanState clean;
    read_environment(c.environment);
    EXPECT_EQ(c.method, api_request.method);
    EXPECT_EQ(c.min_length, request_options.filter.min_length);
    EXPECT_EQ(c.max_length, request_options.filter.max_length);
    if (c.bad_query) {
      ASSERT_NE(nullptr, api_request.bad_query);
      EXPECT_EQ(0u, std::string(api_request.bad_query).find(c.bad_query));
    } else {
      EXPECT_EQ(nullptr, api_request.bad_query);
    }
    EXPECT_STREQ(c.asked_headers, api_request.asked_headers);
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
      R"("preformatted": false, "length": 66)";
  const std::string bird_text =
      "  The early bird catches the worm;\n"
      "the second mouse gets the cheese.\n" +
      std::string(55, ' ') + "- Proverb\n\n";
  const std::string quote_caching =
      "Cache-Control: public, max-age=300, stale-if-error=86400\n\n";
  const struct {
    const char* name;
    std::string got;
    std::string want;
  } cases[] = {
      {"daily",
       answer(ApiRoute::daily, false, 12, bird, false, day_start + 20 * 3600),
       std::string(json_headers) +
           "Cache-Control: public, max-age=300, s-maxage=14400, "
           "stale-while-revalidate=60, stale-if-error=86400\n\n"
           R"({"number": 12, "count": 109, "date": "2026-12-11", )" +
           bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"daily, the last five minutes",
       answer(ApiRoute::daily, false, 12, bird, false, day_start + 86100),
       std::string(json_headers) +
           "Cache-Control: public, max-age=300, s-maxage=300, "
           "stale-while-revalidate=60, stale-if-error=86400\n\n"
           R"({"number": 12, "count": 109, "date": "2026-12-11", )" +
           bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"dated",
       answer(ApiRoute::dated, false, 12, bird, false, day_start + 86400),
       std::string(json_headers) +
           "Cache-Control: public, max-age=86400, stale-if-error=86400\n\n"
           R"({"number": 12, "count": 109, "date": "2026-12-12", )" +
           bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"quote", answer(ApiRoute::quote, false, 12, bird, false),
       std::string(json_headers) + quote_caching +
           R"({"number": 12, "count": 109, )" + bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"random, first quote", answer(ApiRoute::random, false, 0, "  Hi", false),
       std::string(json_headers) + "Cache-Control: no-store\n\n" +
           R"({"number": 0, "count": 109, "lines": ["Hi"], "author": null, )"
           R"("preformatted": false, "length": 2, "next": 1, )"
           R"("previous": 108})"
           "\n"},
      {"last quote, preformatted",
       answer(ApiRoute::quote, false, 108, "  x^y", true),
       std::string(json_headers) + quote_caching +
           R"({"number": 108, "count": 109, "lines": ["  x", "y"], )"
           R"("author": null, "preformatted": true, "length": 5, )"
           R"("next": 0, "previous": 107})"
           "\n"},
      {"daily.txt",
       answer(ApiRoute::daily, true, 12, bird, false, day_start + 86399),
       "Content-Type: text/plain; charset=utf-8\n"
       "Access-Control-Allow-Origin: *\n"
       "Cache-Control: public, max-age=1, s-maxage=1, "
       "stale-while-revalidate=60, stale-if-error=86400\n\n" +
           bird_text},
      {"quote.txt, Windows-1252",
       answer(ApiRoute::quote, true, 3, "  caf\xE9--bar", false),
       "Content-Type: text/plain; charset=windows-1252\n"
       "Access-Control-Allow-Origin: *\n" +
           quote_caching + "  caf\xE9--bar\n\n"},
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

// What needs no quote is answered without touching a file: no quote file
// is anywhere near, and a lookup would fail with a 500.
TEST(ApiAnswer, AnsweredWithoutAQuote) {
  const std::string not_found_body =
      "{\"error\": \"unknown route: use /daily, /daily/YYYY-MM-DD, /random "
      "or /quote/N, each also with .txt\"}\n";
  const std::string refused =
      "Status: 405 Method Not Allowed\nAllow: GET, HEAD, OPTIONS\n" +
      std::string(json_headers) +
      "Cache-Control: no-store\n\n"
      "{\"error\": \"method not allowed: use GET, HEAD or OPTIONS\"}\n";
  const std::string preflight =
      "Status: 204 No Content\nAccess-Control-Allow-Origin: *\n"
      "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\n";
  const struct {
    const char* name;
    ApiRoute route;
    ApiMethod method;
    const char* bad_query;
    const char* asked_headers;
    std::string answer;
  } cases[] = {
      {"unknown route", ApiRoute::not_found, ApiMethod::get, nullptr, nullptr,
       "Status: 404 Not Found\n" + std::string(json_headers) +
           "Cache-Control: public, max-age=60\n\n" + not_found_body},
      {"unknown route, HEAD", ApiRoute::not_found, ApiMethod::head, nullptr,
       nullptr,
       "Status: 404 Not Found\n" + std::string(json_headers) +
           "Cache-Control: public, max-age=60\n\n"},
      {"bad bounds", ApiRoute::random, ApiMethod::get, "bad", nullptr,
       "Status: 400 Bad Request\n" + std::string(json_headers) +
           "Cache-Control: no-store\n\n{\"error\": \"bad\"}\n"},
      {"POST", ApiRoute::daily, ApiMethod::other, nullptr, nullptr, refused},
      {"POST to an unknown route", ApiRoute::not_found, ApiMethod::other,
       nullptr, nullptr, refused},
      {"preflight asking nothing", ApiRoute::daily, ApiMethod::options, nullptr,
       nullptr, preflight + "Access-Control-Max-Age: 86400\n\n"},
      {"preflight asking headers", ApiRoute::quote, ApiMethod::options, nullptr,
       "X-Widget, content-type",
       preflight + "Access-Control-Allow-Headers: X-Widget, content-type\n" +
           "Access-Control-Max-Age: 86400\n\n"},
      // Nothing but the characters of header names passes into a header.
      {"preflight asking oddly", ApiRoute::not_found, ApiMethod::options,
       nullptr, "a\r\nSet-Cookie: x=1;\"<>",
       preflight + "Access-Control-Allow-Headers: aSet-Cookie x1\n" +
           "Access-Control-Max-Age: 86400\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    page_mode = true;
    output_form = OutputForm::api;
    api_request.route = c.route;
    api_request.method = c.method;
    api_request.bad_query = c.bad_query;
    api_request.asked_headers = c.asked_headers;
    headers_only = c.method == ApiMethod::head;
    test::RunResult ending = run_in_child(answer_without_quote);
    EXPECT_EQ(1, ending.status);
    EXPECT_EQ(c.answer, ending.output);
  }
  // The others go on to a quote.
  test::CleanState clean;
  output_form = OutputForm::api;
  api_request.route = ApiRoute::random;
  api_request.method = ApiMethod::head;
  test::RunResult ending = run_in_child(answer_without_quote);
  EXPECT_EQ(test::returned_status, ending.status);
  EXPECT_EQ("", ending.output);
}

}  // namespace
