#include "select/random.h"

#include <gtest/gtest.h>

#include "run/state.h"
#include "test_support.h"

namespace {

TEST(Random, SeedSequences) {
  test::CleanState clean;
  seed_random(1);
  EXPECT_EQ(41, draw_random());
  EXPECT_EQ(18467, draw_random());
  EXPECT_EQ(6334, draw_random());
  seed_random(0);
  EXPECT_EQ(38, draw_random());
  EXPECT_EQ(7719, draw_random());
  EXPECT_EQ(21238, draw_random());
  // The state wraps at 2^32.
  seed_random(0xFFFFFFFFu);
  EXPECT_EQ(35, draw_random());
  EXPECT_EQ(2316998u, random_state);
}

TEST(Random, ScaleDrawScalesOneDrawOrTwo) {
  test::CleanState clean;
  struct Case {
    uint32_t seed;
    int32_t n;
    int32_t draws[3];  // of the draws 41, 18467, 6334 (seed 1) or
                       // 38, 7719, 21238, ... (seed 0)
  };
  const Case cases[] = {
      {1, 10, {0, 5, 1}},
      {1, 1, {0, 0, 0}},
      {0, 32768, {38, 7719, 21238}},
      // Beyond 32,768 quotes each pick takes two draws, the first the high
      // half of 30 bits: (38 * 32768 + 7719) * 32769 / 2^30 = 38.
      {0, 32769, {38, 21238, 8855}},
      {0, 65538, {76, 42477, 17711}},
      {1, 200000, {253, 38664, 117001}},
      {1, 2000000, {2536, 386646, 1170012}},
      // The product needs 61 bits.
      {0, INT32_MAX, {2505805, 1391858441, 580344873}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", n " << c.n);
    seed_random(c.seed);
    for (int32_t draw : c.draws) {
      EXPECT_EQ(scale_draw(c.n), draw);
    }
  }
}

}  // namespace
