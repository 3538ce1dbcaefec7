#include "select/shuffle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Shuffle, Mix32Vectors) {
  struct Case {
    uint32_t value;
    uint32_t mixed;
  };
  const Case cases[] = {{0, 0},
                        {1, 0x514E28B7u},
                        {2, 0x30F4C306u},
                        {20800, 0x2387F508u},
                        {4294967295u, 0x81F16F39u}};
  for (const Case& c : cases) {
    EXPECT_EQ(mix32(c.value), c.mixed) << c.value;
  }
}

TEST(Shuffle, Vectors) {
  struct Case {
    uint32_t position;
    uint32_t count;
    uint32_t key;
    uint32_t result;
  };
  const Case cases[] = {
      {0, 109, 0, 38},
      {1, 109, 0, 50},
      {5, 10, 0x3039, 2},
      {0, 1, 7, 0},
      // 16 = 4^2: halves of two bits, not three.
      {2, 16, mix32(1300), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shuffle(" << c.position << ", "
                                    << c.count << ", " << c.key << ")");
    EXPECT_EQ(shuffle(c.position, c.count, c.key), c.result);
  }
}

// Every position gets a number of its own below the count, including counts
// just past a power of 4, where most passes land beyond the count, and a
// count that fills all 32 bits of a pass.
TEST(Shuffle, PermutesZeroToCount) {
  for (uint32_t count : {1u, 2u, 4u, 5u, 17u, 109u, 257u, 4097u, 65536u}) {
    for (uint32_t key : {0u, 1u, 0xDEADBEEFu}) {
      SCOPED_TRACE(testing::Message() << "count " << count << ", key " << key);
      std::vector<bool> taken(count);
      for (uint32_t position = 0; position < count; ++position) {
        uint32_t number = shuffle(position, count, key);
        ASSERT_LT(number, count) << position;
        EXPECT_FALSE(taken[number]) << position;
        taken[number] = true;
      }
    }
  }
  EXPECT_LT(shuffle(0, 0x7FFFFFFFu, 5), 0x7FFFFFFFu);
  EXPECT_LT(shuffle(0xFFFFFFFEu, 0xFFFFFFFFu, 5), 0xFFFFFFFFu);
}

}  // namespace
