#include "select/random.h"

#include "run/state.h"

namespace {

// 32,768: the values one draw takes.
constexpr int64_t draw_range = 32768;

}  // namespace

void seed_random(uint32_t seed) { random_state = seed; }

int32_t draw_random() {
  random_state = random_state * 214013u + 2531011u;
  return static_cast<int32_t>((random_state >> 16) & 0x7FFF);
}

int32_t scale_draw(int32_t n) {
  // 64-bit products: a draw times more than 65,538 quotes overflows 32
  // bits, and two draws times up to 2^31 quotes need 61.
  int64_t draw = draw_random();
  if (n <= draw_range) {
    return static_cast<int32_t>(draw * n / draw_range);
  }
  // One draw reaches only 32,768 of the quotes: a second fills in the low
  // half of a 30-bit number.
  draw = draw * draw_range + draw_random();
  return static_cast<int32_t>(draw * n / (draw_range * draw_range));
}
