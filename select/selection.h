#pragma once
// Turns the request or the command line into the quote number to show.

#include <stdint.h>

#include "run/state.h"

// The quote of `day` among `count` (at least 1): each cycle of `count` days,
// from a day that is a multiple of `count`, shows every quote once, in an
// order of its own; a new count starts a new order.
int32_t daily_quote(int64_t day, int32_t count);

// The seed of a run's random draws: the millisecond tick, and the process
// id, so that runs started within one millisecond draw apart.
uint32_t random_seed(uint32_t tick, uint32_t process);

// Seeds the random source and sets current_quote from `options` (page mode)
// or the first argument (console). Ends the run with the usage text
// for an argument that does not start with a digit, and with an error when
// the quote file holds no quote.
void select_quote(const RequestOptions& options, int argc, char** argv);

// Writes the usage text and ends the run with status 1.
[[noreturn]] void print_usage();
