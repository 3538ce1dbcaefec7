#include "select/selection.h"

#include <stdlib.h>
#include <string.h>

#include "platform/calendar.h"
#include "platform/platform.h"
#include "run/output.h"
#include "run/report.h"
#include "run/state.h"
#include "select/quote_filter.h"
#include "select/random.h"
#include "select/shuffle.h"
#include "store/quote_text.h"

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
  put_text("\nDICTORN32, k.w.p.'s signature generator tool\n");
  put_text("\nUsage: dictorn [n]\n\t\twhere n is optional dictorn number");
  put_text("\n\treads dictorns from DICTORN.TXT, one per line");
  put_text("\n\tgenerates DICTORN.NDX");
  put_text("\n\tsequence <space>`<space> changes justification to right");
  put_text("\n\t\tand prints hyphen for authorship");
  put_text("\n\tif line begins with ` it is preformated");
  put_text("\n\t^ translates to CRLF (unless preceded by `)");
  put_flush();
  exit(1);
}

DailyPlace daily_place(int64_t day, int32_t count, uint32_t salt) {
  // Days run in cycles of `count`; the key of a cycle orders its days.
  // Rounded down, so that days before 1970 run in whole cycles too.
  int64_t cycle = day / count;
  int64_t place = day % count;
  if (place < 0) {
    place += count;
    --cycle;
  }
  return {static_cast<uint32_t>(place),
          mix32(static_cast<uint32_t>(cycle) ^ salt)};
}

int32_t daily_quote(int64_t day, int32_t count, uint32_t salt) {
  DailyPlace at = daily_place(day, count, salt);
  return static_cast<int32_t>(
      shuffle(at.place, static_cast<uint32_t>(count), at.key));
}

uint32_t collection_salt(const char* name) {
  if (name[0] == '\0') {
    return 0;
  }
  uint64_t hash = fnv1a(fnv_offset_basis, name, strlen(name));
  return static_cast<uint32_t>(hash ^ hash >> 32);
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
    // Bits of this run alone: quick runs start many in one millisecond (a
    // page's widgets). A run that shows a given number, has no buttons and
    // no filter to draw others by draws nothing.
    seed_random(mix32(run_seed_bits()));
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
    n = daily_quote(day, quote_count, collection_salt(options.collection));
  } else {
    n = scale_draw(quote_count);
  }
  current_quote = n;
}
