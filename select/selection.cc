#include "select/selection.h"

#include <stdio.h>
#include <stdlib.h>

#include "platform/calendar.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/state.h"
#include "select/quote_filter.h"
#include "select/random.h"
#include "select/shuffle.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number formed by the leading digits, modulo `count`, digit by digit so
// that any length of digits gives the exact remainder.
int32_t leading_number_modulo(const char* text, int32_t count) {
  int64_t remainder = 0;
  for (; is_digit(*text); ++text) {
    remainder = (remainder * 10 + (*text - '0')) % count;
  }
  return static_cast<int32_t>(remainder);
}

}  // namespace

void print_usage() {
  fputs("\nDICTORN32, k.w.p.'s signature generator tool\n", stdout);
  fputs("\nUsage: dictorn [n]\n\t\twhere n is optional dictorn number", stdout);
  fputs("\n\treads dictorns from DICTORN.TXT, one per line", stdout);
  fputs("\n\tgenerates DICTORN.NDX", stdout);
  fputs("\n\tsequence <space>`<space> changes justification to right", stdout);
  fputs("\n\t\tand prints hyphen for authorship", stdout);
  fputs("\n\tif line begins with ` it is preformated", stdout);
  fputs("\n\t^ translates to CRLF (unless preceded by `)", stdout);
  fflush(stdout);
  exit(1);
}

int32_t daily_quote(int64_t day, int32_t count) {
  // Days run in cycles of `count`; the key of a cycle orders its days.
  // Rounded down, so that days before 1970 run in whole cycles too.
  int64_t cycle = day / count;
  int64_t place = day % count;
  if (place < 0) {
    place += count;
    --cycle;
  }
  uint32_t key = mix32(static_cast<uint32_t>(cycle));
  return static_cast<int32_t>(
      shuffle(static_cast<uint32_t>(place), static_cast<uint32_t>(count), key));
}

uint32_t random_seed(uint32_t tick, uint32_t process) {
  return mix32(tick ^ mix32(process));
}

void select_quote(const RequestOptions& options, int argc, char** argv) {
  // Seeds mixed first: the generator's first draws after seeds one apart
  // lie a few steps apart, so raw days or ticks would walk the file.
  int64_t day = 0;
  if (options.daily_given) {
    daily_seconds =
        options.day_given ? options.day_seconds : calendar_seconds();
    day = day_number(daily_seconds);
    // Not the pick itself: the daily page's "Another Quote..." number.
    seed_random(mix32(static_cast<uint32_t>(day)));
  }
  bool by_argument = !page_mode && argc > 1;
  if (!options.daily_given &&
      (output_form == OutputForm::page ||
       !(options.next_given || by_argument) || is_filtered(options.filter))) {
    // Quick runs start many in one millisecond (a page's widgets); the
    // process id sets them apart. A run that shows a given number, has no
    // buttons and no filter to draw others by draws nothing, and reads no
    // clock.
    seed_random(random_seed(tick_milliseconds(), process_id()));
  }
  if (by_argument && !is_digit(argv[1][0])) {
    print_usage();
  }
  // No quote to show; the message is the one for a line that cannot be read.
  if (quote_count == 0) {
    fail("\nerror reading %s", quote_path);
  }
  int32_t n = 0;
  if (page_mode && options.next_given) {
    n = options.next_value;
    if (n < 0) {
      n = 0;
    }
    if (n > last_quote) {
      n = last_quote;
    }
  } else if (by_argument) {
    n = leading_number_modulo(argv[1], quote_count);
  } else if (options.daily_given) {
    n = daily_quote(day, quote_count);
  } else {
    n = scale_draw(quote_count);
  }
  current_quote = n;
}
