/*
 * Checks how an API request is read and answered: read_api_path turns a path into a route and
 * selection options, read_api_request reads the same from an environment array along with the
 * method, query and headers, and write_api_answer and answer_without_quote write the headers and
 * body. Most tests run a table of cases. Those that read through the environment reset the shared
 * run state with test::CleanState first, because the query's results land in the global
 * request_options. Answers that end the run are taken in a child process, where their exit status
 * and whole output are compared.
 */
#include "app/api_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "run/state.h"
#include "store/quote_text.h"
#include "test_support.h"

namespace {

using test::run_in_child;

// Every JSON answer carries these two headers, behind a Status line when there is one; the
// expected answers below are built around them.
constexpr char json_headers[] =
    "Content-Type: application/json; charset=utf-8\n"
    "Access-Control-Allow-Origin: *\n";

// 2026-12-11 00:00:00 UTC.
constexpr int64_t day_start = 1796947200;

// The table covers each route, the .txt ending that asks for plain text, and numbers as /quote
// reads them: a sign allowed, leading zeros dropped, the 32-bit limits where a number runs past
// them.
TEST(ApiPath, Routes) {
  // What a route asks of the selection: nothing (a random quote), the quote
  // of the day, or a number as written.
  enum Asks { nothing, day, number };
  const struct {
    const char* path;
    ApiRoute route;
    bool plain_text;
    Asks asks;
    // The next_value expected; 0 wherever no number is asked.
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
    // Preset to random, so that none and not_found can only come from the reading itself.
    request.route = ApiRoute::random;
    RequestOptions options;
    read_api_path(c.path, request, options);
    EXPECT_EQ(c.route, request.route) << c.path;
    EXPECT_EQ(c.plain_text, request.plain_text) << c.path;
    // A day is asked by both /daily and a dated path, a number only by /quote; no other path sets
    // either flag.
    EXPECT_EQ(c.asks == day, options.daily_given) << c.path;
    EXPECT_EQ(c.asks == number, options.next_given) << c.path;
    EXPECT_EQ(c.number, options.next_value) << c.path;
    // No path, not even an unknown one, sets request_error: not_found is answered as a route.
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
    // Integer division by the seconds of a day turns day_seconds into whole days, so the check
    // holds for whatever second of the day the reading gives.
    EXPECT_EQ(c.day, options.day_seconds / 86400) << c.path;
  }
}

// The request read_api_request reads from exactly `entries`.
ApiRequest read_environment(const std::vector<const char*>& entries) {
  // Only the pointers are stored; const_cast fits the array to read_api_request's parameter type,
  // and the strings must stay alive through the call.
  std::vector<char*> environment;
  for (const char* entry : entries) {
    environment.push_back(const_cast<char*>(entry));
  }
  // A null pointer ends the array, as it ends a process environment.
  environment.push_back(nullptr);
  ApiRequest request;
  read_api_request(environment.data(), request);
  return request;
}

TEST(ApiPath, FromTheEnvironment) {
  // The script's address is taken off PATH_INFO only when a slash or nothing follows it:
  // /cgi-bin/d stays on /cgi-bin/daily, which then matches no route, and a PATH_INFO that is the
  // address alone leaves an empty path, as PATH_INFO= does. PATH_INFOX is not read as PATH_INFO.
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
    // Cleared for each case: the reading writes shared state such as request_options, which would
    // otherwise carry into the next case.
    test::CleanState clean;
    ApiRequest request = read_environment(c.environment);
    // The last entry of the environment names the case in a failure.
    EXPECT_EQ(c.route, request.route) << c.environment.back();
  }
}

// The method, /random's length bounds from the query (other parameters
// passed over), and what a preflight asks to send.
TEST(ApiPath, MethodBoundsAndAskedHeaders) {
  // The max_length that stands for no upper bound.
  constexpr int32_t most = INT32_MAX;
  // Only the start of the error text is checked; the rest of it may vary.
  const char* bad = "bad length bound";
  // REQUEST_METHOD is matched with case: an absent one reads as GET, and "get" as other. Query
  // names match with case too, so maxlength and MinLength pass as unknown parameters. A bound's
  // value must be plain digits: a sign, an empty value or trailing letters refuse it, and a value
  // past 32 bits reads as no bound. A later repeat of a bound wins, and bounds in the wrong order
  // are refused yet stay as read.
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
      // Only /random and /daily read the bounds.
      {{"PATH_INFO=/quote/3", "QUERY_STRING=maxLength=-1"},
       ApiMethod::get,
       0,
       most,
       nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.back());
    test::CleanState clean;
    ApiRequest request = read_environment(c.environment);
    EXPECT_EQ(c.method, request.method);
    // The bounds land in the global request_options rather than in the request, which is why each
    // case starts clean.
    EXPECT_EQ(c.min_length, request_options.filter.min_length);
    EXPECT_EQ(c.max_length, request_options.filter.max_length);
    if (c.bad_query) {
      ASSERT_NE(nullptr, request.bad_query);
      // find returning 0 means bad_query begins with the expected text.
      EXPECT_EQ(0u, std::string(request.bad_query).find(c.bad_query));
    } else {
      EXPECT_EQ(nullptr, request.bad_query);
    }
    // EXPECT_STREQ counts two null pointers as equal, so a case with no
    // Access-Control-Request-Headers expects asked_headers to stay null.
    EXPECT_STREQ(c.asked_headers, request.asked_headers);
  }
}

// The routes that came with ids, the feed and the list of collections.
TEST(ApiPath, IdFeedAndCollectionRoutes) {
  const struct {
    const char* path;
    ApiRoute route;
    bool plain_text;
    // The id expected in options.quote_id: the 16 digits read as one 64-bit number, most
    // significant first; 0 for the other routes.
    uint64_t id;
  } cases[] = {
      {"/id/0123456789abcdef", ApiRoute::id, false, 0x0123456789ABCDEFu},
      {"/id/ffffffffffffffff.txt", ApiRoute::id, true, ~uint64_t{0}},
      {"/id/0000000000000000", ApiRoute::id, false, 0},
      {"/daily.atom", ApiRoute::feed, false, 0},
      {"/collections", ApiRoute::collections, false, 0},
      {"/collections.txt", ApiRoute::collections, true, 0},
      // Ids are 16 lowercase hexadecimal digits, nothing else.
      {"/id/0123456789ABCDEF", ApiRoute::not_found, false, 0},
      {"/id/0123456789abcde", ApiRoute::not_found, false, 0},
      {"/id/0123456789abcdef0", ApiRoute::not_found, false, 0},
      {"/id/0123456789abcdeg", ApiRoute::not_found, false, 0},
      {"/id/", ApiRoute::not_found, false, 0},
      {"/id/.txt", ApiRoute::not_found, false, 0},
      {"/id", ApiRoute::not_found, false, 0},
      {"/daily.atom.txt", ApiRoute::not_found, false, 0},
      {"/daily.xml", ApiRoute::not_found, false, 0},
      {"/collections/", ApiRoute::not_found, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ApiRequest request;
    RequestOptions options;
    read_api_path(c.path, request, options);
    EXPECT_EQ(c.route, request.route);
    EXPECT_EQ(c.plain_text, request.plain_text);
    EXPECT_EQ(c.route == ApiRoute::id, options.id_given);
    EXPECT_EQ(c.id, options.quote_id);
    // /daily.atom asks for the day as /daily does, which shows in daily_given; no other route in
    // this table sets it.
    EXPECT_EQ(c.route == ApiRoute::feed, options.daily_given);
  }
}

// "%41" (an A) `count` times.
std::string escaped_a(size_t count) {
  // Each "%41" is three query bytes that decode to one, so escaped_a(200) is 600 bytes that decode
  // to exactly 200.
  std::string escaped;
  for (size_t i = 0; i < count; ++i) {
    escaped += "%41";
  }
  return escaped;
}

TEST(ApiQuery, TextIsPercentDecoded) {
  // 200 decoded bytes is the longest text taken: 200 letters pass and 201 are refused, written
  // plain or as escapes, so the limit is on the decoded text, not on the query's bytes.
  const std::string longest(200, 'x');
  const std::string longest_a(200, 'A');
  // Decoding turns + into a space, ends the value at &, accepts hex digits in either case and raw
  // bytes as well as escapes; it refuses a broken escape, an escaped NUL, and a result that is not
  // well-formed UTF-8.
  const struct {
    std::string value;
    const char* decoded;  // null: refused
  } cases[] = {
      {"proverb", "proverb"},
      {"", ""},
      {"old+proverb", "old proverb"},
      {"old%20proverb&x=1", "old proverb"},
      {"%2B%26%3d%25", "+&=%"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"%E2%80%94", "\xE2\x80\x94"},
      {"a%0Ab", "a\nb"},
      {longest, longest.c_str()},
      {longest + "&more", longest.c_str()},
      {longest + "x", nullptr},
      {escaped_a(200), longest_a.c_str()},
      {escaped_a(201), nullptr},
      {"%", nullptr},
      {"%4", nullptr},
      {"%4&", nullptr},
      {"%zz", nullptr},
      {"%00", nullptr},
      {"caf%E9", nullptr},  // not UTF-8
      {"%C3", nullptr},
      {"%ED%A0%80", nullptr},  // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Preset so that a refused text is seen to leave the buffer as it was, not partly decoded.
    char decoded[filter_text_size] = "untouched";
    bool read = read_query_text(c.value.c_str(), decoded);
    EXPECT_EQ(read, c.decoded != nullptr);
    EXPECT_STREQ(decoded, c.decoded ? c.decoded : "untouched");
  }
}

// What each route reads of the query: /random the texts, the limit, the
// bounds and the collection; /daily the bounds and the collection; the
// other quote routes the collection; /collections nothing.
TEST(ApiQuery, ParametersPerRoute) {
  // The starts of the two error texts, for the cases the query refuses.
  const char* bad_text = "bad author or query";
  const char* bad_limit = "bad limit";
  // Names match with case, and a repeated text parameter takes its last value. A limit must be
  // plain digits from 1 to 50. A collection name is checked as written, without percent-decoding,
  // so %68umor is refused, as are upper case, slashes, dots and an overlong name; an empty one
  // passes as no collection, and /collections ignores the parameter.
  const struct {
    const char* path;
    const char* query;
    const char* author;
    const char* words;
    int32_t limit;
    int32_t max_length;
    const char* collection;
    bool bad_collection;
    const char* bad_query;  // its start, or null
  } cases[] = {
      {"/random", "author=Old+Proverb&query=w%C3%A4ter", "Old Proverb",
       "w\xC3\xA4ter", 0, INT32_MAX, "", false, nullptr},
      {"/random", "author=a&author=b", "b", "", 0, INT32_MAX, "", false,
       nullptr},
      {"/random", "Author=a&QUERY=b&Limit=3", "", "", 0, INT32_MAX, "", false,
       nullptr},
      {"/random.txt", "limit=50&maxLength=9", "", "", 50, 9, "", false,
       nullptr},
      {"/random", "limit=1", "", "", 1, INT32_MAX, "", false, nullptr},
      {"/random", "limit=0", "", "", 0, INT32_MAX, "", false, bad_limit},
      {"/random", "limit=51", "", "", 0, INT32_MAX, "", false, bad_limit},
      {"/random", "limit=", "", "", 0, INT32_MAX, "", false, bad_limit},
      {"/random", "limit=-1", "", "", 0, INT32_MAX, "", false, bad_limit},
      {"/random", "limit=2x", "", "", 0, INT32_MAX, "", false, bad_limit},
      {"/random", "query=%zz", "", "", 0, INT32_MAX, "", false, bad_text},
      {"/random", "author=caf%E9", "", "", 0, INT32_MAX, "", false, bad_text},
      {"/random", "collection=humor&author=x", "x", "", 0, INT32_MAX, "humor",
       false, nullptr},
      {"/daily", "collection=old-sayings-2&maxLength=80", "", "", 0, 80,
       "old-sayings-2", false, nullptr},
      {"/daily/2026-12-13", "maxLength=80", "", "", 0, 80, "", false, nullptr},
      // /daily takes neither texts nor a limit: the caches key on neither.
      {"/daily", "author=x&query=y&limit=3", "", "", 0, INT32_MAX, "", false,
       nullptr},
      {"/quote/3", "collection=humor&maxLength=5&limit=x", "", "", 0, INT32_MAX,
       "humor", false, nullptr},
      {"/id/0123456789abcdef", "collection=humor", "", "", 0, INT32_MAX,
       "humor", false, nullptr},
      {"/daily.atom", "collection=humor", "", "", 0, INT32_MAX, "humor", false,
       nullptr},
      {"/collections", "collection=../x", "", "", 0, INT32_MAX, "", false,
       nullptr},
      {"/daily", "collection=", "", "", 0, INT32_MAX, "", false, nullptr},
      // A name that cannot be a collection's, taken as it stands.
      {"/daily", "collection=../x", "", "", 0, INT32_MAX, nullptr, true,
       nullptr},
      {"/daily", "collection=%2e%2e", "", "", 0, INT32_MAX, nullptr, true,
       nullptr},
      {"/daily", "collection=%68umor", "", "", 0, INT32_MAX, nullptr, true,
       nullptr},
      {"/random", "collection=Humor", "", "", 0, INT32_MAX, nullptr, true,
       nullptr},
      {"/quote/1", "collection=a/b", "", "", 0, INT32_MAX, nullptr, true,
       nullptr},
      {"/quote/1", "collection=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", "", 0,
       INT32_MAX, nullptr, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "?" + c.query);
    test::CleanState clean;
    std::string path = std::string("PATH_INFO=") + c.path;
    std::string query = std::string("QUERY_STRING=") + c.query;
    ApiRequest request = read_environment({path.c_str(), query.c_str()});
    // In the refused cases the test expects both filter texts empty.
    EXPECT_STREQ(request_options.filter.author, c.bad_query ? "" : c.author);
    EXPECT_STREQ(request_options.filter.query, c.bad_query ? "" : c.words);
    // 0 is the limit expected where none is given.
    EXPECT_EQ(request_options.limit, c.limit);
    EXPECT_EQ(request_options.filter.max_length, c.max_length);
    // For a refused collection name the test pins only bad_collection, not what
    // request_options.collection holds.
    if (c.collection) {
      EXPECT_STREQ(request_options.collection, c.collection);
    }
    EXPECT_EQ(request.bad_collection, c.bad_collection);
    if (c.bad_query) {
      ASSERT_NE(nullptr, request.bad_query);
      EXPECT_EQ(0u, std::string(request.bad_query).find(c.bad_query));
    } else {
      EXPECT_EQ(nullptr, request.bad_query);
    }
  }
}

// If-None-Match as RFC 9110 writes it: "*", or a list of tags, each weak
// or strong, compared weakly.
TEST(ApiQuery, EntityTagMatches) {
  // A strong tag of 16 lowercase hex digits; each list below is checked against it.
  const char* tag = "\"0123456789abcdef\"";
  const struct {
    const char* list;
    // The weak prefix must be an upper-case W/, and bytes are compared exactly, so an upper-case
    // digit misses. List items are split at commas with spaces or tabs around them, and one
    // malformed item makes the whole list miss, even when a matching tag follows it.
    bool matches;
  } cases[] = {
      {"\"0123456789abcdef\"", true},
      {"W/\"0123456789abcdef\"", true},
      {"*", true},
      {"\"x\", \"0123456789abcdef\"", true},
      {"\"x\",\"y\" ,\t W/\"0123456789abcdef\"", true},
      {"", false},
      {"\"0123456789abcdee\"", false},
      {"\"0123456789ABCDEF\"", false},
      {"0123456789abcdef", false},
      {"\"0123456789abcdef", false},
      {"\"0123456789abcdef0\"", false},
      {"w/\"0123456789abcdef\"", false},
      {"\"x\", junk, \"0123456789abcdef\"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entity_tag_matches(c.list, tag), c.matches) << c.list;
  }
  test::CleanState clean;
  ApiRequest request =
      read_environment({"PATH_INFO=/quote/1", "HTTP_IF_NONE_MATCH=W/\"1\""});
  // read_api_request keeps the header's text as sent, weak prefix included; the comparing is left
  // to entity_tag_matches.
  EXPECT_STREQ(request.if_none_match, "W/\"1\"");
}

// The answer for the quote whose text (as read_quote_text leaves it) is in
// line_buffer, with 109 quotes in the file.
std::string answer(ApiRoute route, bool plain_text, int32_t quote,
                   const char* text, bool preformatted, int64_t now = 0) {
  // Resets the shared state, then sets what the writer reads from it: page output in the API form,
  // a file of 109 quotes numbered 0 to 108, the quote's number, and the clock for the daily
  // routes.
  test::CleanState clean;
  page_mode = true;
  output_form = OutputForm::api;
  ApiRequest request;
  request.route = route;
  request.plain_text = plain_text;
  quote_count = 109;
  last_quote = 108;
  current_quote = quote;
  daily_seconds = now;
  // The quote text goes in as the reader would have left it; snprintf cuts it to the buffer's
  // size.
  snprintf(line_buffer, sizeof line_buffer, "%s", text);
  // The tags are masked, so the expected answers read ETag: "?" and check only where a tag
  // appears.
  return test::masked_tags(
      test::capture_stdout([&] { write_api_answer(request, preformatted); }));
}

TEST(ApiAnswer, EachRoute) {
  // An ordinary line behind its two-space indent, with a caret between its two lines and the
  // author behind " ` ".
  const char* bird =
      "  The early bird catches the worm;^the second mouse gets the cheese. "
      "` Proverb";
  // The length 66 is the lines joined by one space: 32 characters, the caret's one, then 33;
  // neither the indent nor the author counts.
  const std::string bird_json =
      R"("lines": ["The early bird catches the worm;", )"
      R"("the second mouse gets the cheese."], "author": "Proverb", )"
      R"("preformatted": false, "length": 66)";
  const std::string bird_text =
      "  The early bird catches the worm;\n"
      "the second mouse gets the cheese.\n" +
      std::string(55, ' ') + "- Proverb\n\n";
  // Caching for the routes that name a quote: a tag and 300 seconds, without the shared-cache
  // lifetime that the daily route adds.
  const std::string quote_caching =
      "ETag: \"?\"\nCache-Control: public, max-age=300, "
      "stale-if-error=86400\n\n";
  // The id hashes the text without the indent, as quote_id does for an ordinary line.
  const std::string bird_id = test::quote_id(std::string(bird).substr(2));
  const struct {
    // The daily route's s-maxage is the time left in its day: 20 hours in leaves 86400 - 72000 =
    // 14400, the last five minutes leave 300, and one second before the day ends both max-age and
    // s-maxage fall to 1. A dated answer at the next day's start gives that day's date and caches
    // for a whole day.
    const char* name;
    std::string got;
    // Numbers wrap: quote 0 has previous 108, and quote 108 has next 0. Random answers carry
    // no-store and no tag. A preformatted quote's id hashes its text behind a backtick, and its
    // lines keep their leading spaces. A line that is not UTF-8 goes out under charset
    // windows-1252, bytes and markup as stored.
    std::string want;
  } cases[] = {
      {"daily",
       answer(ApiRoute::daily, false, 12, bird, false, day_start + 20 * 3600),
       std::string(json_headers) + "ETag: \"?\"\n" +
           "Cache-Control: public, max-age=300, s-maxage=14400, "
           "stale-while-revalidate=60, stale-if-error=86400\n\n"
           R"({"number": 12, "id": ")" +
           bird_id + R"(", "count": 109, "date": "2026-12-11", )" + bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"daily, the last five minutes",
       answer(ApiRoute::daily, false, 12, bird, false, day_start + 86100),
       std::string(json_headers) + "ETag: \"?\"\n" +
           "Cache-Control: public, max-age=300, s-maxage=300, "
           "stale-while-revalidate=60, stale-if-error=86400\n\n"
           R"({"number": 12, "id": ")" +
           bird_id + R"(", "count": 109, "date": "2026-12-11", )" + bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"dated",
       answer(ApiRoute::dated, false, 12, bird, false, day_start + 86400),
       std::string(json_headers) + "ETag: \"?\"\n" +
           "Cache-Control: public, max-age=86400, stale-if-error=86400\n\n"
           R"({"number": 12, "id": ")" +
           bird_id + R"(", "count": 109, "date": "2026-12-12", )" + bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"quote", answer(ApiRoute::quote, false, 12, bird, false),
       std::string(json_headers) + quote_caching + R"({"number": 12, "id": ")" +
           bird_id + R"(", "count": 109, )" + bird_json +
           R"(, "next": 13, "previous": 11})"
           "\n"},
      {"random, first quote", answer(ApiRoute::random, false, 0, "  Hi", false),
       std::string(json_headers) + "Cache-Control: no-store\n\n" +
           R"({"number": 0, "id": ")" + test::quote_id("Hi") +
           R"(", "count": 109, "lines": ["Hi"], "author": null, )"
           R"("preformatted": false, "length": 2, "next": 1, )"
           R"("previous": 108})"
           "\n"},
      {"last quote, preformatted",
       answer(ApiRoute::quote, false, 108, "  x^y", true),
       std::string(json_headers) + quote_caching +
           R"({"number": 108, "id": ")" + test::quote_id("`  x^y") +
           R"(", "count": 109, "lines": ["  x", "y"], )"
           R"("author": null, "preformatted": true, "length": 5, )"
           R"("next": 0, "previous": 107})"
           "\n"},
      {"daily.txt",
       answer(ApiRoute::daily, true, 12, bird, false, day_start + 86399),
       "Content-Type: text/plain; charset=utf-8\n"
       "Access-Control-Allow-Origin: *\n"
       "ETag: \"?\"\n"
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
      "{\"error\": \"unknown route: use /daily, /daily/YYYY-MM-DD, /random, "
      "/quote/N or /id/HEX, each also with .txt, /daily.atom or "
      "/collections\"}\n";
  // A method other than GET, HEAD or OPTIONS is refused before its route is looked at: a POST to
  // an unknown route gets the same 405.
  const std::string refused =
      "Status: 405 Method Not Allowed\nAllow: GET, HEAD, OPTIONS\n" +
      std::string(json_headers) +
      "Cache-Control: no-store\n\n"
      "{\"error\": \"method not allowed: use GET, HEAD or OPTIONS\"}\n";
  // A preflight answers 204 with no body, and names Access-Control-Allow-Headers only when headers
  // were asked.
  const std::string preflight =
      "Status: 204 No Content\nAccess-Control-Allow-Origin: *\n"
      "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\n";
  // A HEAD to an unknown route gets the 404's headers without its body, and a refused query
  // answers 400 with its error text as the body. The odd preflight keeps only letters, digits, the
  // hyphen and the space, dropping the CR, LF, colon, equals sign, semicolon, quote and angle
  // brackets.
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
    ApiRequest request;
    request.route = c.route;
    request.method = c.method;
    request.bad_query = c.bad_query;
    request.asked_headers = c.asked_headers;
    // The writer learns whether to leave out the body from the global headers_only, so it is set
    // here for HEAD.
    headers_only = c.method == ApiMethod::head;
    // Each of these answers ends the run, so it runs in a child process whose exit status, 1, and
    // output are checked.
    test::RunResult ending =
        run_in_child([&] { answer_without_quote(request); });
    EXPECT_EQ(1, ending.status);
    EXPECT_EQ(c.answer, ending.output);
  }
  // The others go on to a quote.
  test::CleanState clean;
  output_form = OutputForm::api;
  ApiRequest request;
  request.route = ApiRoute::random;
  request.method = ApiMethod::head;
  test::RunResult ending = run_in_child([&] { answer_without_quote(request); });
  EXPECT_EQ(test::returned_status, ending.status);
  EXPECT_EQ("", ending.output);
}

}  // namespace
