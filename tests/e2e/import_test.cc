// dictorn --import FILE, run as a user runs it: a %-separated collection
// converted to one quote per line on standard output, with the report on
// standard error; a small fixture of every rule, and the collections of
// Debian's fortunes-min package read back through the quote API. Standard
// output and the report are text: under Wine, their line feeds are CR LF
// (expected()).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

struct Imported {
  RunResult result;    // standard output and status
  std::string report;  // standard error
};

// Runs `dictorn --import <path>` in `dir`, standard error kept in a file.
Imported import_file(const test::TempDir& dir, const std::string& path) {
  std::string report_path = dir.file("report.txt");
  int report = open(report_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(report, 0);
  test::ProgramRun run;
  run.program_dir = dir.path();
  run.args = {"--import", path};
  run.prepare = [report] { return dup2(report, 2) == 2; };
  Imported imported;
  imported.result = test::run_program(run);
  close(report);
  imported.report = test::read_file(report_path);
  return imported;
}

std::string sp(size_t n) { return std::string(n, ' '); }

// One quote of a collection: its bytes up to its "%" line, and the line it
// becomes, or what the report says of it.
struct Rule {
  const char* name;
  std::string quote;    // its lines, each ending in its line feed
  std::string written;  // the quote line written, or empty
  std::string report;   // what the report says of it, or empty
};

const char too_long[] =
    "skipped: longer than a quote line may be (limit 16381 bytes)";
const char stray_mark[] =
    "skipped: a backtick would start an attribution (\" ` \"), which "
    "cannot be escaped";

// Every rule of the conversion, each quote in its own form, and the line
// each becomes (or the report that skips it).
TEST(Import, EveryRuleOnASmallCollection) {
  const Rule rules[] = {
      {"one line", "A plain quote.\n", "A plain quote.", ""},
      {"lines joined by carets; blanks and empty lines around dropped",
       "\nFirst line,   \nsecond line.\n\nAfter a gap.\n\n",
       "First line,^second line.^^After a gap.", ""},
      {"attribution behind tabs", "Wise words.\n\t\t-- Someone Wise\n",
       "Wise words. ` Someone Wise", ""},
      {"attribution behind an em dash, going on",
       "More words.\n    \xE2\x80\x94 An Author,\n      \"A Book\"\n",
       "More words. ` An Author, \"A Book\"", ""},
      {"a dash line not the last is text, its indent layout",
       "Title\n\t-- by Someone\n\nSummary.\n",
       "`Title^        -- by Someone^^Summary.", ""},
      {"verse: preformatted, tabs to 8-column stops",
       "Roses are red,\n  violets are blue:\nA:\tone\n\xC3\xA9\tz\n\t\t-- "
       "Anon\n",
       "`Roses are red,^  violets are blue:^A:      one^\xC3\xA9       z ` "
       "Anon",
       ""},
      {"two spaces after a sentence are no layout",
       "Two.  Spaces after a sentence.\n", "Two.  Spaces after a sentence.",
       ""},
      {"a run of spaces is", "a    b\n", "`a    b", ""},
      {"two spaces within a sentence are", "a  b\n", "`a  b", ""},
      {"carets escaped", "x^2 and `^ too\n", "x`^2 and ``^ too", ""},
      {"a leading backtick: preformatted", "``Quoted,'' he said.\n",
       "```Quoted,'' he said.", ""},
      {"a leading caret: preformatted, escaped", "^2 is a square.\n",
       "``^2 is a square.", ""},
      {"a backtick before a break keeps the break", "ends with`\nnext\n",
       "ends with` ^next", ""},
      {"an author mark in the text", "a ` b\n", "", stray_mark},
      {"an author mark made by a break", "ends in `\nnext\n", "", stray_mark},
      {"an author mark in the author", "Text.\n\t-- A ` B\n", "", stray_mark},
      {"an empty quote", "", "", "dropped: an empty quote"},
      {"blanks only", "  \n\t\n", "", "dropped: an empty quote"},
      {"a line too long", std::string(16390, 'x') + "\n", "", too_long},
      {"lines too long together",
       std::string(6000, 'x') + "\n" + std::string(6000, 'y') + "\n" +
           std::string(4380, 'z') + "\n",
       "", too_long},
      {"the longest that fits",
       std::string(6000, 'x') + "\n" + std::string(6000, 'y') + "\n" +
           std::string(4379, 'z') + "\n",
       std::string(6000, 'x') + "^" + std::string(6000, 'y') + "^" +
           std::string(4379, 'z'),
       ""},
      {"CR LF, a byte of another encoding kept",
       "Caf\xE9 au lait\r\n\t-- Menu\r\n", "Caf\xE9 au lait ` Menu", ""},
      {"a NUL byte", std::string("nul\0byte\n", 9), "",
       "skipped: holds a NUL byte"},
  };
  test::TempDir dir;
  const std::string path = dir.file("collection");
  std::string collection;
  std::string written;
  std::string report;
  int line = 1;
  int skipped = 0;
  int dropped = 0;
  int count = 0;
  for (const Rule& rule : rules) {
    collection += rule.quote + "%\n";
    if (!rule.written.empty()) {
      written += rule.written + "\n";
      ++count;
    } else {
      report += path + ":" + std::to_string(line) + ": " + rule.report + "\n";
      ++(rule.report[0] == 'd' ? dropped : skipped);
    }
    line += static_cast<int>(
                std::count(rule.quote.begin(), rule.quote.end(), '\n')) +
            1;
  }
  // The last quote needs no "%"; empty lines behind it are no quote.
  collection += "The end.\n\n";
  written += "The end.\n";
  ++count;
  test::write_file(path, collection);
  Imported imported = import_file(dir, path);
  EXPECT_EQ(0, imported.result.status);
  EXPECT_TRUE(test::same_bytes(imported.result.output, expected(written)));
  EXPECT_EQ(
      expected(report + path + ": " + std::to_string(count) +
               " quotes written, " + std::to_string(skipped) + " skipped, " +
               std::to_string(dropped) + " empty dropped\n"),
      imported.report);
  // What was written is a quote file, the longest line included.
  test::write_file(dir.file("dictorn.txt"), imported.result.output);
  RunResult built = test::run_program(dir.path(), {});
  EXPECT_EQ(0, built.status) << built.output.substr(built.output.size() - 80);
}

// The rule the " -- by Someone" line shows: a dash line is an attribution
// only as the last line; the preformatted line of tab 1 keeps its tab.
// The imported file is a quote file: the console shows its quotes.
TEST(Import, ImportedQuotesShowOnTheConsole) {
  test::TempDir dir;
  test::write_file(dir.file("in"),
                   "Roses are red,\n  violets are blue.\n\t-- Anon\n%\n"
                   "x^2\n\t-- Math\n");
  Imported imported = import_file(dir, dir.file("in"));
  ASSERT_EQ(0, imported.result.status);
  test::write_file(dir.file("dictorn.txt"), imported.result.output);
  EXPECT_EQ(0, test::run_program(dir.path(), {}).status);
  EXPECT_EQ(test::expected("\nRoses are red,\n  violets are blue.\n" + sp(58) +
                           "- Anon\n\n"),
            test::run_program(dir.path(), {"0"}).output);
  EXPECT_EQ(test::expected("\n  x^2\n" + sp(58) + "- Math\n\n"),
            test::run_program(dir.path(), {"1"}).output);
}

// A quote of a %-separated collection as its reader sees it: its lines
// (trailing blanks and the empty lines around the text gone) and the words
// of its attribution, by the rules of dictorn(1)'s IMPORT section.
struct Original {
  std::vector<std::string> lines;
  std::vector<std::string> author;  // words; empty: none
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (blank(c) || c == '\n') {
      if (!word.empty()) {
        words.push_back(word);
      }
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The em dash the API gives a "--" read back as "--", in both texts.
std::string dashes(std::string text) {
  for (size_t at; (at = text.find("\xE2\x80\x94")) != std::string::npos;) {
    text.replace(at, 3, "--");
  }
  return text;
}

std::vector<Original> read_collection(const std::string& bytes) {
  std::vector<Original> quotes;
  std::vector<std::string> lines;
  size_t at = 0;
  auto finish = [&] {
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    while (!lines.empty() && lines.front().empty()) {
      lines.erase(lines.begin());
    }
    if (lines.empty()) {
      return;
    }
    Original quote;
    // The last line "<blanks>-- Author", or one followed by indented lines
    // only, behind the first line.
    size_t author = lines.size();
    for (size_t i = lines.size(); i-- > 1;) {
      const std::string& line = lines[i];
      size_t text = line.find_first_not_of(" \t");
      if (text == 0 || text == std::string::npos) {
        break;
      }
      if ((line.compare(text, 3, "-- ") == 0 ||
           line.compare(text, 3, "--\t") == 0 ||
           line.compare(text, 4, "\xE2\x80\x94 ") == 0) &&
          !words_of(line.substr(text)).empty()) {
        author = i;
        break;
      }
    }
    for (size_t i = author; i < lines.size(); ++i) {
      std::string line = lines[i];
      if (i == author) {
        line = line.substr(
            line.find_first_of(" \t", line.find_first_not_of(" \t")));
      }
      for (const std::string& word : words_of(line)) {
        quote.author.push_back(word);
      }
    }
    lines.resize(author);
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    quote.lines = lines;
    quotes.push_back(quote);
  };
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (blank(line.back()) || line.back() == '\r')) {
      line.pop_back();
    }
    if (line == "%") {
      finish();
      lines.clear();
    } else {
      lines.push_back(line);
    }
  }
  finish();
  return quotes;
}

// A JSON string at `at` (its opening quote), decoded; `at` moves past it.
std::string json_string(const std::string& json, size_t& at) {
  std::string text;
  EXPECT_EQ('"', json[at]);
  for (++at; at < json.size() && json[at] != '"'; ++at) {
    if (json[at] != '\\') {
      text += json[at];
      continue;
    }
    char c = json[++at];
    const std::string plain = "\"\\/";
    const std::string letters = "bfnrt";
    const std::string controls = "\b\f\n\r\t";
    if (plain.find(c) != std::string::npos) {
      text += c;
    } else if (letters.find(c) != std::string::npos) {
      text += controls[letters.find(c)];
    } else if (c == 'u') {
      // Controls only, as the API escapes them.
      text += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16));
      at += 4;
    }
  }
  ++at;
  return text;
}

// The "lines" and "author" of an answer of the quote API.
Original from_answer(const std::string& answer) {
  Original quote;
  size_t at = answer.find("\"lines\": [");
  if (at == std::string::npos) {
    ADD_FAILURE() << answer;
    return quote;
  }
  at += 10;
  while (answer[at] == '"') {
    quote.lines.push_back(dashes(json_string(answer, at)));
    if (answer.compare(at, 2, ", ") == 0) {
      at += 2;
    }
  }
  at = answer.find("\"author\": ", at) + 10;
  if (answer[at] == '"') {
    quote.author = words_of(dashes(json_string(answer, at)));
  }
  return quote;
}

// The collections of Debian's fortunes-min package, which no one here
// wrote: every quote imported, and the quote API gives back each one's
// lines and author word for word.
TEST(Import, FortunesMinCollectionsReadBackThroughTheApi) {
  const std::string directory = "/usr/share/games/fortunes/";
  if (!test::path_exists(directory + "fortunes")) {
    GTEST_SKIP() << "fortunes-min is not installed (scripts/deps.sh check "
                    "installs it)";
  }
  for (const char* name : {"fortunes", "literature", "riddles"}) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    std::string path = directory + name;
    std::vector<Original> originals = read_collection(test::read_file(path));
    ASSERT_GT(originals.size(), 100u);
    Imported imported = import_file(dir, path);
    ASSERT_EQ(0, imported.result.status);
    EXPECT_EQ(expected(path + ": " + std::to_string(originals.size()) +
                       " quotes written, 0 skipped, 0 empty dropped\n"),
              imported.report);
    test::write_file(dir.file("dictorn.txt"), imported.result.output);
    test::write_file(dir.file("dictorn32.conf"), "");
    // Under Wine, where a run costs a hundred times more, every seventh.
    size_t step = test::windows_program() ? 7 : 1;
    for (size_t n = 0; n < originals.size(); n += step) {
      RunResult answer =
          test::run_program(dir.path(), {},
                            {"PATH_INFO=/quote/" + std::to_string(n),
                             "QUERY_STRING=", "REQUEST_METHOD=GET",
                             "SCRIPT_NAME=/cgi-bin/dictorn"});
      ASSERT_EQ(1, answer.status);
      Original read = from_answer(answer.output);
      const Original& original = originals[n];
      ASSERT_EQ(original.lines.size(), read.lines.size())
          << "quote " << n << ": " << answer.output;
      for (size_t i = 0; i < read.lines.size(); ++i) {
        EXPECT_EQ(words_of(dashes(original.lines[i])), words_of(read.lines[i]))
            << "quote " << n << " line " << i;
      }
      EXPECT_EQ(original.author, read.author) << "quote " << n;
    }
  }
}

TEST(Import, FailuresSayWhatAndWriteNothing) {
  test::TempDir dir;
  Imported missing = import_file(dir, dir.file("absent"));
  EXPECT_EQ(1, missing.result.status);
  EXPECT_EQ("", missing.result.output);
  EXPECT_EQ(expected("dictorn: cannot open " + dir.file("absent") + "\n"),
            missing.report);
  RunResult no_file = test::run_program(dir.path(), {"--import"});
  EXPECT_EQ(test::expected("\n--import needs a value"), no_file.output);
  EXPECT_EQ(1, no_file.status);
}

}  // namespace
