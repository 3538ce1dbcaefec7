#include "select/selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/platform.h"
#include "run/state.h"
#include "select/random.h"
#include "select/shuffle.h"
#include "test_support.h"

namespace {

constexpr char quotes_path[] = "/quotes/dictorn.txt";

// Sets up a checked index of `count` quotes and runs select_quote with the
// program name and `args` as the command line.
void select_with(int32_t count, std::vector<std::string> args) {
  quote_count = count;
  last_quote = count - 1;
  snprintf(quote_path, sizeof quote_path, "%s", quotes_path);
  std::vector<char*> argv = {const_cast<char*>("dictorn")};
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  select_quote(request_options, static_cast<int>(argv.size() - 1), argv.data());
}

TEST(Selection, ConsoleArgumentModuloQuoteCount) {
  struct Case {
    int32_t count;
    std::vector<std::string> args;
    int32_t quote;
  };
  const Case cases[] = {
      {10, {"12"}, 2},
      {10, {"0"}, 0},
      {10, {"7abc"}, 7},
      {10, {"10"}, 0},
      {10, {"12", "x"}, 2},  // further arguments are ignored
      {10, {"007"}, 7},
      {1, {"123"}, 0},
      // Beyond 32 bits: the exact value of the digits, modulo the count.
      {10, {"4294967297"}, 7},
      {7, {"4294967297"}, 5},
      {1000, {std::string(23, '9')}, 999},
      {997, {"1" + std::string(22, '0') + "x5"}, 933},
      {INT32_MAX, {"2147483648"}, 1},
      {INT32_MAX, {"4294967294"}, 0},
      {INT32_MAX, {"18446744073709551615"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " quotes, " << c.args[0]);
    test::CleanState clean;
    select_with(c.count, c.args);
    EXPECT_EQ(current_quote, c.quote);
  }
}

TEST(Selection, ArgumentNotStartingWithDigitShowsUsage) {
  for (const char* arg : {"x", "", "-1", "+1", " 1", "\xFF"}) {
    for (int32_t count : {10, 0}) {
      SCOPED_TRACE(testing::Message() << "'" << arg << "', " << count);
      test::CleanState clean;
      test::RunResult run =
          test::run_in_child([&] { select_with(count, {arg}); });
      EXPECT_EQ(run.output, test::usage_text());
      EXPECT_EQ(run.status, 1);
    }
  }
}

TEST(Selection, NoQuotesFailsAfterTheUsageCheck) {
  struct Case {
    bool page;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {false, {}}, {false, {"5"}}, {false, {"0"}}, {true, {}}, {true, {"x"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.page ? "page" : "console") << ", "
                                    << c.args.size() << " arguments");
    test::CleanState clean;
    page_mode = c.page;
    request_options.next_given = c.page;
    test::RunResult run = test::run_in_child([&] { select_with(0, c.args); });
    EXPECT_EQ(run.output, std::string("\nerror reading ") + quotes_path);
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Selection, PageModeNextIsClamped) {
  struct Case {
    int32_t next;
    int32_t quote;
  };
  const Case cases[] = {{1000, 9}, {-5, 0}, {4, 4},         {0, 0},
                        {9, 9},    {10, 9}, {INT32_MIN, 0}, {INT32_MAX, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "next=" << c.next);
    test::CleanState clean;
    page_mode = true;
    request_options.next_given = true;
    request_options.next_value = c.next;
    // A command-line argument plays no part in page mode.
    select_with(10, {"x"});
    EXPECT_EQ(current_quote, c.quote);
  }
}

// The state after seed_random(seed) and one draw.
uint32_t state_after_one_draw(uint32_t seed) {
  return seed * 214013u + 2531011u;
}

// A random pick is the first draw after the run's own seed, on the
// console and on the page; the seed is mixed first, since the generator's
// first draws after seeds one apart lie a few steps apart.
TEST(Selection, RandomPickIsFirstDrawAfterTheRunsSeed) {
  for (bool page : {false, true}) {
    SCOPED_TRACE(page ? "page" : "console");
    test::CleanState clean;
    page_mode = page;
    output_form = page ? OutputForm::page : OutputForm::console;
    select_with(1000, {});
    EXPECT_EQ(state_after_one_draw(mix32(run_seed_bits())), random_state);
    int32_t draw = static_cast<int32_t>((random_state >> 16) & 0x7FFF);
    EXPECT_EQ(current_quote, draw * 1000 / 32768);
  }
}

// The pick of a run at `tick` and its page's "Another Quote..." number.
struct RandomPick {
  int32_t current;
  int32_t another;
};

RandomPick random_pick(uint32_t tick, int32_t count) {
  seed_random(mix32(tick));
  int32_t current = scale_draw(count);
  return {current, scale_draw(count)};
}

TEST(Selection, RandomPickVectors) {
  test::CleanState clean;
  struct Case {
    uint32_t tick;
    int32_t count;
    int32_t current;
    int32_t another;
  };
  const Case cases[] = {
      {0, 10, 0, 2},
      {1, 10, 5, 2},
      {123456789, 109, 17, 86},
      {123456789, 100000, 15902, 8038},
      {4294967295u, 1000000, 824486, 743322},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tick " << c.tick << ", " << c.count);
    RandomPick pick = random_pick(c.tick, c.count);
    EXPECT_EQ(pick.current, c.current);
    EXPECT_EQ(pick.another, c.another);
  }
}

// Runs a millisecond apart show unrelated quotes: together they show every
// quote, and no step from one run's quote to the next (the same quote
// included) is much more common than chance (1 in 109, about 9 in 999).
TEST(Selection, ConsecutiveTicksDoNotWalkTheFile) {
  test::CleanState clean;
  constexpr int32_t count = 109;
  constexpr int ticks = 1000;
  for (uint32_t first : {0u, 123456789u, 4294967295u - 500}) {
    SCOPED_TRACE(testing::Message() << "from tick " << first);
    std::vector<int> shown(count);
    std::vector<int> steps(count);
    int32_t previous = -1;
    for (uint32_t tick = first; tick != first + ticks; ++tick) {
      int32_t quote = random_pick(tick, count).current;
      ASSERT_GE(quote, 0);
      ASSERT_LT(quote, count);
      ++shown[static_cast<size_t>(quote)];
      if (previous >= 0) {
        ++steps[static_cast<size_t>((quote - previous + count) % count)];
      }
      previous = quote;
    }
    for (int32_t n = 0; n < count; ++n) {
      EXPECT_GT(shown[static_cast<size_t>(n)], 0) << "quote " << n;
    }
    for (int32_t step = 0; step < count; ++step) {
      EXPECT_LE(steps[static_cast<size_t>(step)], ticks / 20)
          << "step " << step;
    }
  }
}

// With more quotes than one draw has values, picks land between the quotes
// one draw can reach (every 30.5th of a million).
TEST(Selection, LargeFilePicksReachQuotesOneDrawCannot) {
  test::CleanState clean;
  constexpr int64_t count = 1000000;
  auto one_draw_reaches = [](int64_t quote) {
    int64_t draw = (quote * 32768 + count - 1) / count;  // the least draw
    return draw < 32768 && draw * count / 32768 == quote;
  };
  int beyond_one_draw = 0;
  for (uint32_t tick = 0; tick < 1000; ++tick) {
    beyond_one_draw += !one_draw_reaches(random_pick(tick, count).current);
  }
  // About 32 in 33 of the picks, by chance.
  EXPECT_GT(beyond_one_draw, 900);
}

TEST(Selection, DayNumberChangesAtMidnightUtc) {
  struct Case {
    int64_t seconds;
    int64_t day;
  };
  const Case cases[] = {
      {1797033600, 20799},  // 2026-12-12 00:00:00 UTC
      {1797033599, 20798},  // the second before
      {1797119999, 20799},
      {0, 0},
      {86399, 0},
      {-1, -1},  // before 1970 the day rounds down too
      {-86400, -1},
      {-86401, -2},
      {INT64_MAX, INT64_MAX / 86400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_number(c.seconds), c.day) << c.seconds;
  }
}

TEST(Selection, DailyQuoteVectors) {
  struct Case {
    int64_t day;
    int32_t count;
    int32_t quote;
  };
  const Case cases[] = {
      {20800, 109, 35},
      {20801, 109, 20},
      {20800, 1000, 334},
      {0, 10, 6},
      {20800, 100000000, 75923573},
      // A count that is a power of 4 fills the halves exactly.
      {20802, 16, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.day << ", " << c.count);
    EXPECT_EQ(daily_quote(c.day, c.count), c.quote);
  }
  // The daily page's "Another Quote..." number: the first draw after the
  // mixed day.
  test::CleanState clean;
  seed_random(mix32(20800));
  EXPECT_EQ(scale_draw(109), 15);
}

// Each quote is the quote of the day once in every `count` days, in an
// order that changes from one cycle of days to the next: two consecutive
// cycles now, and the two around 1970-01-01.
TEST(Selection, DailyQuoteShowsEveryQuoteOncePerCycle) {
  for (int32_t count : {1, 2, 3, 7, 109, 1000, 4097}) {
    for (int64_t around : {int64_t{20799}, int64_t{0}}) {
      int64_t first = (around / count - 1) * count;
      SCOPED_TRACE(testing::Message()
                   << count << " quotes, days from " << first);
      std::vector<int32_t> orders[2];
      for (std::vector<int32_t>& order : orders) {
        std::vector<bool> shown(static_cast<size_t>(count));
        for (int32_t place = 0; place < count; ++place, ++first) {
          int32_t quote = daily_quote(first, count);
          ASSERT_GE(quote, 0);
          ASSERT_LT(quote, count);
          EXPECT_FALSE(shown[static_cast<size_t>(quote)]) << "day " << first;
          shown[static_cast<size_t>(quote)] = true;
          order.push_back(quote);
        }
      }
      if (count >= 7) {
        EXPECT_NE(orders[0], orders[1]);
      }
    }
  }
}

TEST(Selection, DailyPickIsQuoteOfTheDayWithMixedDaySeed) {
  test::CleanState clean;
  page_mode = true;
  request_options.daily_given = true;
  int64_t day = day_number(calendar_seconds());
  select_with(1000, {});
  if (day_number(calendar_seconds()) != day) {
    GTEST_SKIP() << "the day changed during the test";
  }
  EXPECT_EQ(day_number(daily_seconds), day);
  EXPECT_EQ(current_quote, daily_quote(day, 1000));
  // No draw yet: the page's first draw is its "Another Quote..." number.
  EXPECT_EQ(random_state, mix32(static_cast<uint32_t>(day)));
}

}  // namespace
