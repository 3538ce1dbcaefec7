#pragma once
// Turns the request or the command line into the quote number to show.

#include <stdint.h>

#include "run/state.h"

// Where `day` stands among `count` (at least 1): each cycle of `count` days,
// from a day that is a multiple of `count`, shows every quote once, in an
// order of its own (its key); a new count starts a new order. The day's
// quote is shuffle(place, count, key). `salt` gives each collection orders
// of its own (collection_salt); 0 is the main file's.
struct DailyPlace {
  uint32_t place = 0;
  uint32_t key = 0;
};
DailyPlace daily_place(int64_t day, int32_t count, uint32_t salt);

// The quote of `day` among `count`, as daily_place orders them.
int32_t daily_quote(int64_t day, int32_t count, uint32_t salt = 0);

// The salt of collection `name` for daily_place: 0 for the main file (an
// empty name).
uint32_t collection_salt(const char* name);

// Seeds the random source and sets current_quote from `options` (page mode,
// the quote of the day in options.collection's own order)
// or the first argument (console). Ends the run with the usage text
// for an argument that does not start with a digit, and with an error when
// the quote file holds no quote.
void select_quote(const RequestOptions& options, int argc, char** argv);

// Writes the usage text and ends the run with status 1.
[[noreturn]] void print_usage();
