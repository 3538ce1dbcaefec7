// The console's options, run as a user runs them: --version, the filters
// (--max-length, --min-length, --max-lines) with their errors, and every
// other argument that is not a number still answered by the usage text.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test::expected;
using test::RunResult;

std::string rep(char c, size_t n) { return std::string(n, c); }

// Words of nine letters, `count` of them.
std::string words(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += (i ? " " : "") + rep(static_cast<char>('a' + i % 26), 9);
  }
  return text;
}

// A directory with the program, a quote file and its index.
class Installed {
 public:
  explicit Installed(const std::string& quotes) {
    test::write_file(dir_.file("dictorn.txt"), quotes);
    RunResult built = run({});
    EXPECT_EQ(0, built.status) << built.output;
  }
  RunResult run(const std::vector<std::string>& args) const {
    return test::run_program(dir_.path(), args);
  }

 private:
  test::TempDir dir_;
};

// Quotes of one to eight lines as the console lays them out, with authors,
// wrapped lines and preformatted ones.
struct Shaped {
  std::string line;
  int lines;
};
const std::vector<Shaped>& shaped_quotes() {
  static const std::vector<Shaped> quotes = {
      {"Be brief.", 1},
      {"Brevity is the soul of wit. ` A Playwright", 2},
      {"`  *^ ***^*****", 3},
      {words(14) + " ` " + words(3), 4},
      {"One^two^three^four ` Counting", 5},
      {"`    a^   b c^  d   e^ f     g^h ` " + words(5), 6},
      {words(20) + "^" + words(7) + " ` Someone", 7},
      {"`1^2^3^4^5^6^7 ` " + words(6), 8},
  };
  return quotes;
}

std::string shaped_file() {
  std::string bytes;
  for (const Shaped& quote : shaped_quotes()) {
    bytes += quote.line + "\n";
  }
  return bytes;
}

int output_lines(const std::string& output) {
  // The empty line before the quote and the one behind it aside.
  return static_cast<int>(std::count(output.begin(), output.end(), '\n')) - 2;
}

const char no_quote_fits[] = "\n\nno quote fits";

// Each quote alone in its file: --max-lines N shows it exactly as the
// console shows it when N is its number of console lines, and refuses it
// one line fewer.
TEST(Options, MaxLinesCountsTheConsolesOwnLines) {
  for (const Shaped& quote : shaped_quotes()) {
    SCOPED_TRACE(quote.line);
    Installed one(quote.line + "\n");
    RunResult shown = one.run({"0"});
    ASSERT_EQ(1, shown.status);
    ASSERT_EQ(quote.lines, output_lines(shown.output)) << shown.output;
    std::string n = std::to_string(quote.lines);
    std::string fewer = std::to_string(quote.lines - 1);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--max-lines", n},
          std::vector<std::string>{"--max-lines=" + n},
          std::vector<std::string>{"--max-lines", "99"}}) {
      RunResult fitting = one.run(args);
      EXPECT_EQ(shown.output, fitting.output) << args[0];
      EXPECT_EQ(1, fitting.status);
    }
    RunResult refused = one.run({"--max-lines", fewer});
    EXPECT_EQ(expected(no_quote_fits), refused.output);
    EXPECT_EQ(1, refused.status);
  }
}

// Among quotes of one to eight lines, --max-lines 4 shows only those of four
// lines at most. (Which of them is the random source's: runs in the same
// millisecond draw alike, so the runs here prove no spread.)
TEST(Options, MaxLinesPicksAmongTheFittingQuotes) {
  Installed all(shaped_file());
  std::set<std::string> fitting;
  for (size_t i = 0; i < shaped_quotes().size(); ++i) {
    RunResult shown = all.run({std::to_string(i)});
    if (shaped_quotes()[i].lines <= 4) {
      fitting.insert(shown.output);
    }
  }
  ASSERT_EQ(4u, fitting.size());
  for (int run = 0; run < 20; ++run) {
    RunResult result = all.run({"--max-lines", "4"});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(fitting.count(result.output)) << result.output;
  }
}

// Length bounds as the API's minLength and maxLength count: the author and
// markup aside, an escaped caret one character.
TEST(Options, LengthBoundsAndTheirCombination) {
  Installed all(
      "Four\n"
      "Sixsix ` An author whose name is long\n"
      "a`^b`^c ` x\n"
      "Seven^7 ` y\n"
      "A quote of some twenty\n");
  const struct {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"--max-length", "4"}, "\n  Four\n\n"},
      {{"--min-length", "20"}, "\n  A quote of some twenty\n\n"},
      {{"--min-length=6", "--max-length=6"},
       "\n  Sixsix\n" + rep(' ', 34) + "- An author whose name is long\n\n"},
      {{"--min-length", "5", "--max-length", "5"},
       "\n  a^b^c\n" + rep(' ', 61) + "- x\n\n"},
      {{"--max-length", "7", "--min-length", "7", "--max-lines", "3"},
       "\n  Seven\n7\n" + rep(' ', 61) + "- y\n\n"},
      {{"--max-length", "7", "--min-length", "7", "--max-lines", "2"},
       no_quote_fits},
      {{"--max-length", "3"}, no_quote_fits},
      {{"--min-length", "23"}, no_quote_fits},
  };
  for (const auto& c : cases) {
    // Random draws: each run must land on the one fitting quote.
    for (int run = 0; run < 3; ++run) {
      RunResult result = all.run(c.args);
      EXPECT_EQ(expected(c.shown), result.output) << c.args[0] << c.args[1];
      EXPECT_EQ(1, result.status);
    }
  }
}

// --author and --match as the API's author and query: a part of the author,
// or of the text or the author, the case of ASCII letters ignored.
TEST(Options, AuthorAndWords) {
  Installed all(
      "Knowledge is power. ` Francis Bacon\n"
      "Time flies like an arrow. ` Anonymous\n"
      "No author here, only words about power\n");
  const std::string bacon =
      "\n  Knowledge is power.\n" + rep(' ', 49) + "- Francis Bacon\n\n";
  const std::string anonymous =
      "\n  Time flies like an arrow.\n" + rep(' ', 53) + "- Anonymous\n\n";
  const std::string words_only =
      "\n  No author here, only words about power\n\n";
  const struct {
    std::vector<std::string> args;
    std::set<std::string> shown;  // each run shows one of these
  } cases[] = {
      {{"--author", "BACON"}, {bacon}},
      {{"--author=anon"}, {anonymous}},
      {{"--match", "ARROW"}, {anonymous}},
      {{"--match", "power"}, {bacon, words_only}},
      {{"--match", "francis"}, {bacon}},
      {{"--match", "power", "--author", "francis"}, {bacon}},
      {{"--match", "power", "--max-length", "19"}, {bacon}},
      {{"--author", "nobody"}, {no_quote_fits}},
      {{"--author", "here"}, {no_quote_fits}},
  };
  for (const auto& c : cases) {
    std::set<std::string> shown;
    for (const std::string& output : c.shown) {
      shown.insert(expected(output));
    }
    for (int run = 0; run < 6; ++run) {
      RunResult result = all.run(c.args);
      EXPECT_EQ(1, result.status);
      EXPECT_TRUE(shown.count(result.output))
          << c.args[0] << " " << c.args.back() << ":" << result.output;
    }
  }
}

// --collection NAME reads dictorn-NAME.txt, found where dictorn.txt would
// be, with an index of its own; a name that is not a collection's is
// refused before any file is looked for.
TEST(Options, CollectionsByName) {
  test::TempDir dir;
  test::make_files(dir.path(), {{"prog/", ""},
                                {"work/", ""},
                                {"prog/dictorn.txt", "The main file.\n"},
                                {"work/dictorn-wit.txt", "Brevity.\nLevity.\n"},
                                {"prog/dictorn-a-1.txt", "Named a-1.\n"}});
  test::ProgramRun run;
  run.program_dir = dir.file("prog");
  run.work_dir = dir.file("work");
  auto with = [&](const std::vector<std::string>& args) {
    run.args = args;
    return test::run_program(run);
  };
  RunResult built = with({"--collection", "wit"});
  EXPECT_EQ(0, built.status) << built.output;
  EXPECT_TRUE(test::path_exists(dir.file("work/dictorn-wit.ndx")));
  EXPECT_FALSE(test::path_exists(dir.file("prog/dictorn.ndx")));
  EXPECT_EQ(expected("\n  Levity.\n\n"),
            with({"--collection", "wit", "1"}).output);
  // A collection's number is its own file's.
  RunResult numbered = with({"--collection=wit", "1"});
  EXPECT_EQ(expected("\n  Levity.\n\n"), numbered.output);
  EXPECT_EQ(1, numbered.status);
  RunResult fitting = with({"--collection", "wit", "--min-length", "8"});
  EXPECT_EQ(expected("\n  Brevity.\n\n"), fitting.output);
  with({"--collection", "a-1"});
  EXPECT_EQ(expected("\n  Named a-1.\n\n"),
            with({"--collection", "a-1", "0"}).output);
  RunResult missing = with({"--collection", "none"});
  EXPECT_EQ(expected("\n\ncannot find dictorn-none.txt"), missing.output);
  EXPECT_EQ(1, missing.status);
  const std::string refusal =
      "\n--collection takes a name of 1 to 32 letters a-z, digits and '-', "
      "not ";
  for (const std::string& name :
       {std::string("../dictorn"), std::string("/etc/passwd"),
        std::string("Wit"), std::string(""), std::string("a b"),
        std::string("wit.txt"), std::string("x\\y"), rep('a', 33)}) {
    RunResult refused = with({"--collection", name});
    EXPECT_EQ(expected(refusal + "\"" + name.substr(0, 40) + "\""),
              refused.output)
        << name;
    EXPECT_EQ(1, refused.status);
  }
  // The main file is untouched by all of it.
  EXPECT_FALSE(test::path_exists(dir.file("prog/dictorn.ndx")));
}

// Every answer that is not a quote: the version, errors in the options,
// and the usage text, byte for byte, for every other argument.
TEST(Options, VersionErrorsAndUsage) {
  Installed all("One\nTwo\n");
  const std::string usage = "\n" + test::usage_text();
  const struct {
    std::vector<std::string> args;
    std::string output;
    int status;
  } cases[] = {
      {{"--version"}, "dictorn " DICTORN_VERSION "\n", 0},
      {{"--max-lines", "4", "--version"}, "dictorn " DICTORN_VERSION "\n", 0},
      // Bad values.
      {{"--max-lines", "x"},
       "\n--max-lines takes a whole number from 0 to 2147483647, not \"x\"",
       1},
      {{"--max-lines=-1"},
       "\n--max-lines takes a whole number from 0 to 2147483647, not \"-1\"",
       1},
      {{"--min-length", "4x"},
       "\n--min-length takes a whole number from 0 to 2147483647, not \"4x\"",
       1},
      {{"--max-length", "2147483648"},
       "\n--max-length takes a whole number from 0 to 2147483647, not "
       "\"2147483648\"",
       1},
      {{"--max-length", "99999999999999999999999"},
       "\n--max-length takes a whole number from 0 to 2147483647, not "
       "\"99999999999999999999999\"",
       1},
      {{"--max-length="},
       "\n--max-length takes a whole number from 0 to 2147483647, not \"\"",
       1},
      {{"--max-lines"}, "\n--max-lines needs a value", 1},
      {{"--max-length", "4", "--min-length"},
       "\n--min-length needs a value",
       1},
      {{"--min-length", "5", "--max-length", "4"},
       "\n--min-length is greater than --max-length",
       1},
      // A filter with a number, before or behind it.
      {{"--max-lines", "4", "1"},
       "\na quote number and --max-lines exclude each other: give one",
       1},
      {{"--max-length=9", "--min-length=1", "0"},
       "\na quote number and --min-length exclude each other: give one",
       1},
      {{"1", "--max-length", "9"},
       "\na quote number and --max-length exclude each other: give one",
       1},
      {{"--author", "x", "0"},
       "\na quote number and --author exclude each other: give one",
       1},
      {{"0", "--match", "x"},
       "\na quote number and --match exclude each other: give one",
       1},
      {{"--author", rep('a', 201)},
       "\n--author takes a text of up to 200 bytes",
       1},
      {{"--match=" + rep('a', 201)},
       "\n--match takes a text of up to 200 bytes",
       1},
      {{"--collection"}, "\n--collection needs a value", 1},
      {{"--import", "a", "b"},
       "\n--import takes one file and no other argument",
       1},
      // Not an option, not a number: the usage text as ever.
      {{"--help"}, usage, 1},
      {{"-h"}, usage, 1},
      {{"--"}, usage, 1},
      {{"-1"}, usage, 1},
      {{"--max-linesx", "4"}, usage, 1},
      {{"--version=2"}, usage, 1},
      {{"--VERSION"}, usage, 1},
      {{"x", "--max-lines", "4"}, usage, 1},
      {{"--max-lines", "4", "--bogus"}, usage, 1},
      {{"--max-lines", "4", "x"}, usage, 1},
      {{""}, usage, 1},
      // A number with other words behind it, as ever.
      {{"1", "x"}, "\n  Two\n\n", 1},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) {
      name += "[" + arg + "]";
    }
    RunResult result = all.run(c.args);
    EXPECT_EQ(expected(c.output), result.output) << name;
    EXPECT_EQ(c.status, result.status) << name;
  }
}

// --version needs no quote file: it answers before the search.
TEST(Options, VersionAnswersWithoutAQuoteFile) {
  test::TempDir empty;
  RunResult result = test::run_program(empty.path(), {"--version"});
  EXPECT_EQ(expected("dictorn " DICTORN_VERSION "\n"), result.output);
  EXPECT_EQ(0, result.status);
}

}  // namespace
