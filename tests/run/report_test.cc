#include "run/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "render/api_answer.h"
#include "run/state.h"
#include "test_support.h"

namespace {

using test::run_in_child;

// In every form a failure ends the run with status 1; a notice goes on. On
// the console and the page both write their message as formatted; an API
// answer is a 500 in JSON that names the quote file and the index by their
// bare names, and carries no notice.
TEST(Report, WritesInTheRunsForm) {
  const std::string answer_head =
      "Status: 500 Internal Server Error\n"
      "Content-Type: application/json; charset=utf-8\n"
      "Access-Control-Allow-Origin: *\n"
      "Cache-Control: no-store\n\n";
  const struct {
    const char* name;
    std::function<void()> report;
    int status;  // -1: the run goes on
    std::string console;
    std::string api;  // the JSON error's message, or a notice's bytes
  } cases[] = {
      {"a path", [] { fail("\ncannot open %s", quote_path); }, 1,
       "\ncannot open /srv/www/cgi-bin/dictorn.txt", "cannot open dictorn.txt"},
      {"a Windows path", [] { fail("\nerror reading %s", index_path); }, 1,
       "\nerror reading C:\\inetpub\\cgi\\DICTORN.NDX",
       "error reading DICTORN.NDX"},
      {"a fixed name", [] { fail("\ncannot find DICTORN.TXT"); }, 1,
       "\ncannot find DICTORN.TXT", "cannot find DICTORN.TXT"},
      {"a path and a number",
       [] { fail(" too long in %s (limit %d)", quote_path, 16384); }, 1,
       " too long in /srv/www/cgi-bin/dictorn.txt (limit 16384)",
       "too long in dictorn.txt (limit 16384)"},
      {"a path twice", [] { fail("\n%s and %s\n", quote_path, quote_path); }, 1,
       "\n/srv/www/cgi-bin/dictorn.txt and /srv/www/cgi-bin/dictorn.txt\n",
       "dictorn.txt and dictorn.txt"},
      {"a temporary index named after the index",
       [] { fail("\nerror writing %s.0123.tmp", index_path); }, 1,
       "\nerror writing C:\\inetpub\\cgi\\DICTORN.NDX.0123.tmp",
       "error writing DICTORN.NDX.0123.tmp"},
      {"characters JSON escapes", [] { fail("\nbad \"%s\"", "t\xE9\x01"); }, 1,
       "\nbad \"t\xE9\x01\"", "bad \\\"t\xC3\xA9\\u0001\\\""},
      {"a notice", [] { notice("\ntext file size difference\n"); }, -1,
       "\ntext file size difference\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (OutputForm form :
         {OutputForm::console, OutputForm::page, OutputForm::api}) {
      test::CleanState clean;
      snprintf(quote_path, sizeof quote_path, "%s",
               "/srv/www/cgi-bin/dictorn.txt");
      snprintf(index_path, sizeof index_path, "%s",
               "C:\\inetpub\\cgi\\DICTORN.NDX");
      output_form = form;
      failure_answer = write_failure_answer;
      if (c.status < 0) {
        EXPECT_EQ(form == OutputForm::api ? c.api : c.console,
                  test::capture_stdout(c.report));
        continue;
      }
      test::RunResult ending = run_in_child(c.report);
      EXPECT_EQ(c.status, ending.status);
      EXPECT_EQ(form == OutputForm::api
                    ? answer_head + "{\"error\": \"" + c.api + "\"}\n"
                    : c.console,
                ending.output);
    }
  }
}

// What a run writes to standard error, the server's error log, while
// `report` runs in a child: one line each, whatever the path holds.
std::string logged(const std::function<void()>& report) {
  test::TempDir dir;
  std::string log = dir.file("log");
  test::run_in_child([&] {
    if (!freopen(log.c_str(), "w", stderr)) {
      _exit(2);
    }
    report();
    fflush(stderr);
  });
  return test::read_file(log);
}

// A control character in a path (a carriage return that would let a line
// overwrite the one shown before it, an escape that starts a terminal's
// command, a tab, a line feed that would start a line that seems the log's
// own) becomes '?': one run writes one line it cannot disguise.
TEST(Report, LogLinesReplaceControlCharacters) {
  const std::string path = "/srv/a\rb\x1B[2Jc\td\ne/dictorn.ndx";
  const std::string shown = "/srv/a?b?[2Jc?d?e/dictorn.ndx";
  test::CleanState clean;
  snprintf(index_path, sizeof index_path, "%s", path.c_str());
  EXPECT_EQ(logged([] {
              log_line(
                  "%s is out of date and cannot be rebuilt here; run "
                  "dictorn-reindex",
                  index_path);
            }),
            "dictorn: " + shown +
                " is out of date and cannot be rebuilt here; run "
                "dictorn-reindex\n");
  output_form = OutputForm::api;
  failure_answer = write_failure_answer;
  EXPECT_EQ(logged([] { fail("\nerror reading %s", index_path); }),
            "dictorn: error reading " + shown + "\n");
  // A message longer than a line holds is cut, and still ends its line.
  std::string cut = logged([] { log_line("%0600d", 7); });
  EXPECT_EQ(cut.size(), 9u + 511u + 1u);
  EXPECT_EQ(cut.substr(0, 9), "dictorn: ");
  EXPECT_EQ(cut.back(), '\n');
  EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 1);
}

// The line on standard error is one plain line, whatever the path holds:
// each control character, a byte or a UTF-8 sequence, becomes one "?";
// other UTF-8 (continuation bytes of 0x80 to 0x9F included) and bytes of
// other encodings stay.
TEST(Report, TheLogLineIsOnePlainLine) {
  const struct {
    const char* name;
    std::string path;
    std::string logged;
  } cases[] = {
      {"C0 controls", "/a\nb\rc\x1b[2Jd\te", "/a?b?c?[2Jd?e"},
      {"DEL",
       "/a\x7f"
       "b",
       "/a?b"},
      {"a C1 control of an 8-bit set",
       "/a\x9b"
       "31mb\x85",
       "/a?31mb?"},
      {"a C1 control in UTF-8",
       "/a\xc2\x9b"
       "31mb\xc2\x85",
       "/a?31mb?"},
      {"direction controls",
       "/\xe2\x80\xaetxt.exe\xe2\x80\x8f\xe2\x81\xa6\xd8\x9c", "/?txt.exe???"},
      {"UTF-8 with continuation bytes below 0xA0",
       "/caf\xc3\xa9/\xe2\x82\xac/\xe2\x80\x94/\xf0\x9f\x98\x80",
       "/caf\xc3\xa9/\xe2\x82\xac/\xe2\x80\x94/\xf0\x9f\x98\x80"},
      {"Latin-1 and cut sequences", "/caf\xe9/\xe2\x80/\xc3",
       "/caf\xe9/\xe2?/\xc3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    test::TempDir dir;
    const std::string log = dir.file("stderr");
    snprintf(quote_path, sizeof quote_path, "%s", c.path.c_str());
    output_form = OutputForm::api;
    failure_answer = write_failure_answer;
    test::RunResult ending = run_in_child([&log] {
      FILE* redirected = freopen(log.c_str(), "w", stderr);
      if (redirected) {
        fail("\ncannot open %s", quote_path);
      }
    });
    EXPECT_EQ(1, ending.status);
    EXPECT_EQ("dictorn: cannot open " + c.logged + "\n", test::read_file(log));
  }
}

}  // namespace
