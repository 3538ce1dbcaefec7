#include "select/fitting_quote.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/state.h"
#include "select/random.h"
#include "store/quote_index.h"
#include "test_support.h"

namespace {

// Ten quotes, quote k of k + 1 letters, with their index, opened.
void use_ten_quotes(const test::TempDir& dir) {
  std::string quotes;
  std::vector<int32_t> fields = {10, 0};
  for (int k = 0; k < 10; ++k) {
    fields.push_back(static_cast<int32_t>(quotes.size()));
    quotes += std::string(static_cast<size_t>(k + 1), 'a') + "\n";
  }
  fields.push_back(static_cast<int32_t>(quotes.size()));
  fields[1] = static_cast<int32_t>(quotes.size());
  test::use_quote_file(dir, quotes);
  test::write_file(index_path, test::index_bytes(fields));
  ASSERT_TRUE(open_index());
}

// The pick's draws come from the seeded source, one each, in order: with
// seed 1 the picks among ten are 0, 5, 1, ... (random_test.cc).
TEST(FittingQuote, DrawsUntilAQuoteFits) {
  struct Case {
    const char* name;
    int32_t first;  // the pick made before, as select_quote makes it
    int32_t min_length;
    int32_t max_length;
    Fit fit;
    int32_t quote;
    int draws;  // of the source, the pick before included
  };
  const Case cases[] = {
      {"the first pick fits", 0, 1, 1, Fit::found, 0, 1},
      {"the second draw fits", 0, 6, 6, Fit::found, 5, 2},
      {"the third draw fits", 0, 2, 2, Fit::found, 1, 3},
      {"none fits", 0, 11, 20, Fit::none, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    test::TempDir dir;
    use_ten_quotes(dir);
    seed_random(1);
    current_quote = scale_draw(quote_count);
    ASSERT_EQ(current_quote, c.first);
    bool preformatted = true;
    QuoteFilter filter;
    filter.min_length = c.min_length;
    filter.max_length = c.max_length;
    Fit fit = read_fitting_quote(filter, preformatted);
    EXPECT_EQ(fit, c.fit);
    if (c.fit != Fit::found) {
      continue;
    }
    EXPECT_EQ(current_quote, c.quote);
    EXPECT_FALSE(preformatted);
    EXPECT_EQ(std::string(line_buffer),
              "  " + std::string(static_cast<size_t>(c.quote + 1), 'a'));
    // The source stands where the draws left it.
    uint32_t state = 1;
    for (int draw = 0; draw < c.draws; ++draw) {
      state = state * 214013u + 2531011u;
    }
    EXPECT_EQ(random_state, state);
  }
}

// When none of the 16 draws fits, one pass over the file finds the quote
// that does, wherever it is.
TEST(FittingQuote, ThePassFindsTheOneQuoteThatFits) {
  for (int32_t length = 1; length <= 10; ++length) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    test::CleanState clean;
    test::TempDir dir;
    use_ten_quotes(dir);
    seed_random(7);
    current_quote = scale_draw(quote_count);
    bool preformatted = true;
    QuoteFilter filter;
    filter.min_length = length;
    filter.max_length = length;
    EXPECT_EQ(read_fitting_quote(filter, preformatted), Fit::found);
    EXPECT_EQ(current_quote, length - 1);
  }
}

// An index that counts more quotes than the file holds now (a same-size
// edit its time missed): the pass meets the file's end before the count,
// and the index is replaced; the API's pick is made again.
TEST(FittingQuote, AnIndexThatCountsTooManyQuotesIsReplaced) {
  test::CleanState clean;
  test::TempDir dir;
  // "a\nbb\ncc\n" indexed as four lines of a file of the same size.
  test::use_quote_file(dir, "a\nbb\ncc\n");
  test::write_file(index_path, test::index_bytes({4, 8, 0, 2, 5, 8, 8}));
  ASSERT_TRUE(open_index());
  output_form = OutputForm::api;
  // Seed 119: the 15 draws after quote 0 never pick quote 3, so the draws
  // read whole lines only and the pass meets the file's end.
  seed_random(119);
  current_quote = 0;
  QuoteFilter filter;
  filter.min_length = 5;
  bool preformatted = false;
  test::RunResult run = test::run_in_child([&] {
    Fit fit = read_fitting_quote(filter, preformatted);
    _exit(fit == Fit::index_replaced && quote_count == 3 ? 0 : 1);
  });
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(test::read_file(index_path), test::index_bytes({3, 8, 0, 2, 5, 8}));
}

}  // namespace
