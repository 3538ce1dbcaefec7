#pragma once
// Bit mixing and a keyed shuffle of the quote numbers: what turns a day or
// a tick into a pick that neighbouring days and ticks do not share.

#include <stdint.h>

// Spreads every bit of `value` over the whole word (the 32-bit finalizer of
// MurmurHash3), so that seeds one apart lead to unrelated draws.
uint32_t mix32(uint32_t value);

// The same for 64 bits (the 64-bit finalizer of MurmurHash3).
uint64_t mix64(uint64_t value);

// The place of `position` in an order of 0 .. count - 1 that `key` chooses:
// for a given count and key every position lands on a different number.
// `position` must be below `count`.
uint32_t shuffle(uint32_t position, uint32_t count, uint32_t key);

// The position whose place is `number`: shuffle's inverse, so that
// unshuffle(shuffle(p, count, key), count, key) is p. `number` must be
// below `count`.
uint32_t unshuffle(uint32_t number, uint32_t count, uint32_t key);
