#include "select/shuffle.h"

namespace {

// 2^32 divided by the golden ratio: each round of a pass gets its own key.
constexpr uint32_t round_step = 0x9E3779B9u;

constexpr uint32_t rounds_per_pass = 4;

// Halves of `half_bits` bits, the fewest (one at least) whose square
// 4^half_bits covers the count: a pass permutes 0 .. 4^half_bits - 1.
uint32_t half_bits_for(uint32_t count) {
  uint32_t half_bits = 1;
  while (half_bits < 16 && (uint64_t{1} << (2 * half_bits)) < count) {
    ++half_bits;
  }
  return half_bits;
}

}  // namespace

uint32_t mix32(uint32_t value) {
  value ^= value >> 16;
  value *= 0x85EBCA6Bu;
  value ^= value >> 13;
  value *= 0xC2B2AE35u;
  value ^= value >> 16;
  return value;
}

uint64_t mix64(uint64_t value) {
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDu;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53u;
  value ^= value >> 33;
  return value;
}

uint32_t shuffle(uint32_t position, uint32_t count, uint32_t key) {
  uint32_t half_bits = half_bits_for(count);
  uint32_t mask = (1u << half_bits) - 1;
  // A pass that lands at or beyond the count is passed again (cycle
  // walking): the permutation's cycle through `position` holds a number
  // below the count, `position` itself at the latest, so the walk ends
  // within the count and every position keeps a number of its own.
  uint32_t value = position;
  do {
    uint32_t left = value >> half_bits;
    uint32_t right = value & mask;
    for (uint32_t round = 0; round < rounds_per_pass; ++round) {
      uint32_t mixed = mix32(right + key + round * round_step) & mask;
      uint32_t old_left = left;
      left = right;
      right = old_left ^ mixed;
    }
    value = (left << half_bits) | right;
  } while (value >= count);
  return value;
}

uint32_t unshuffle(uint32_t number, uint32_t count, uint32_t key) {
  uint32_t half_bits = half_bits_for(count);
  uint32_t mask = (1u << half_bits) - 1;
  // The pass run backwards, its rounds in reverse; the walk goes back along
  // the same cycle to the first number below the count.
  uint32_t value = number;
  do {
    uint32_t left = value >> half_bits;
    uint32_t right = value & mask;
    for (uint32_t round = rounds_per_pass; round-- > 0;) {
      uint32_t mixed = mix32(left + key + round * round_step) & mask;
      uint32_t old_right = right;
      right = left;
      left = old_right ^ mixed;
    }
    value = (left << half_bits) | right;
  } while (value >= count);
  return value;
}
