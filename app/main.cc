// dictorn: shows one quote from a file of quotes, one quote per line.
//
// A run first learns what it is, before it writes anything: the
// configuration file or the page-head template makes it a CGI program
// (page_mode), and then a request with a path (/daily, /random, /quote/N)
// is the quote API's. That fixes the form of everything the run writes:
// console text, a page, or an API answer (output_form).
//
// Then it is one straight sequence of stages, each of which either hands on
// to the next or ends the process. For the console and the page:
//   1. in page mode, the query string, the response header and the page
//      head (a bad query ends the run with the error page);
//   2. in page mode, lines end in "<br>\n" from here on;
//   3. a bare line feed, in both forms;
//   4. the quote file and its index; a missing or stale index is rebuilt
//      and the run ends there with status 0 (a page whose directory refuses
//      the new index reads the quote file itself instead);
//   5. the quote number, from the query, the command line, or at random;
//   6. the quote's line, reached through the index: a line that is not
//      whole shows the index stale, as in stage 4;
//   7. the quote, cut at its markup and written segment by segment;
//   8. in page mode, the footer with the navigation forms.
// A run that shows a quote ends with status 1, as does every failure.

#include <stdlib.h>

#include "app/api_request.h"
#include "app/command_line.h"
#include "app/configuration.h"
#include "app/page_head.h"
#include "platform/calendar.h"
#include "platform/platform.h"
#include "render/api_answer.h"
#include "render/page_foot.h"
#include "render/quote_line.h"
#include "run/output.h"
#include "run/report.h"
#include "run/state.h"
#include "select/fitting_quote.h"
#include "select/quote_filter.h"
#include "select/selection.h"
#include "store/collection.h"
#include "store/index_builder.h"
#include "store/quote_index.h"
#include "store/quote_text.h"

namespace {

[[noreturn]] void end_answer() { exit(1); }

// Choices made when a quote read shows the index stale, and replacing it
// shows it stale again: the file keeps changing.
constexpr int choosing_attempts = 4;

// One choice of the quote (or, for /random?limit=N, the quotes) the request
// names, its line read: by id, several, the day's first within the API's
// length bounds, a random one that passes the filter when `filtered`, or
// the one select_quote chose.
Fit choose_quote(int argc, char** argv, bool filtered, bool& preformatted) {
  select_quote(request_options, argc, argv);
  const QuoteFilter& filter = request_options.filter;
  if (request_options.id_given) {
    return read_quote_with_id(request_options.quote_id, preformatted);
  }
  if (request_options.limit > 0) {
    return pick_fitting_quotes(filter, request_options.limit);
  }
  if (!filtered) {
    return read_quote(current_quote, preformatted) ? Fit::found
                                                   : Fit::index_replaced;
  }
  if (output_form == OutputForm::api && request_options.daily_given) {
    DailyPlace at = daily_place(day_number(daily_seconds), quote_count,
                                collection_salt(request_options.collection));
    return read_daily_fitting_quote(filter, at, preformatted);
  }
  return read_fitting_quote(filter, preformatted);
}

// Chooses the quote (one that passes the request's filter, when `filtered`)
// and reads its line; returns whether it is preformatted. A quote that
// proves the index stale replaces it, and the choice is made again from the
// new count. When no quote passes, the API answers so (no such quote, for
// an id), and the console and the page say "no quote fits".
bool read_chosen_quote(int argc, char** argv, bool filtered) {
  bool preformatted = false;
  for (int attempt = 1;; ++attempt) {
    Fit fit = choose_quote(argc, argv, filtered, preformatted);
    if (fit == Fit::found) {
      return preformatted;
    }
    if (fit == Fit::none) {
      if (output_form == OutputForm::api) {
        if (request_options.id_given) {
          refuse_missing("no such quote");
        }
        refuse_unfitting_length();
      }
      fail("\nno quote fits");
    }
    if (attempt == choosing_attempts) {
      fail("\n%s changed while it was indexed", quote_path);
    }
  }
}

// The quote API's answer, from the request read before: a preflight, a
// refused method, an unknown route, a bad query or a collection's bad name
// answered without a quote; else the quote file, or the collection's beside
// it, and its index, rebuilt without a word when missing or stale (or,
// where the directory refuses that, read around); the quote the route
// names (by number, by id, the day's, a random one within the filter, or
// several); its line; the headers and the quote as JSON or as the console's
// text, or a 304. The list of collections and the feed have their own
// writers. Status 1, as the page.
[[noreturn]] void answer_api(const ApiRequest& request, int argc, char** argv) {
  answer_without_quote(request);
  locate_quote_file();
  if (request.route == ApiRoute::collections) {
    write_collections_answer(request);
    end_answer();
  }
  const char* collection = request_options.collection;
  if (collection[0] != '\0' && !open_collection(collection)) {
    refuse_missing("no such collection");
  }
  refresh_index();
  if (request.route == ApiRoute::feed) {
    for (int attempt = 1;; ++attempt) {
      select_quote(request_options, argc, argv);
      if (write_feed_answer(request)) {
        end_answer();
      }
      if (attempt == choosing_attempts) {
        fail("\n%s changed while it was indexed", quote_path);
      }
    }
  }
  bool preformatted =
      read_chosen_quote(argc, argv, is_filtered(request_options.filter));
  if (request_options.limit > 0) {
    write_api_list_answer(request);
    end_answer();
  }
  write_api_answer(request, preformatted);
  end_answer();
}

}  // namespace

int main(int argc, char** argv, char** environment) {
  // Where the build installs the sample quotes (cmake/install.cmake).
  quote_data_directory = DICTORN_DATA_DIR;
  platform_start(argc > 0 ? argv[0] : nullptr);
  failure_answer = write_failure_answer;
  // The configuration file is read only once the form is known, since it
  // may warn; the page-head template is looked for first only without it,
  // since the two share one record.
  bool configuration_open = open_page_file(configuration_name);
  bool head_template_open =
      !configuration_open && open_page_file(head_template_name);
  // The quote API's request, when there is one: the driver's own record,
  // handed to the API's stages; a run without a path leaves its route none.
  ApiRequest api_request;
  if (page_mode) {
    read_api_request(environment, api_request);
  }
  output_form = !page_mode                            ? OutputForm::console
                : api_request.route != ApiRoute::none ? OutputForm::api
                                                      : OutputForm::page;
  headers_only =
      output_form == OutputForm::api && api_request.method == ApiMethod::head;
  if (configuration_open) {
    read_configuration();
  }
  if (output_form == OutputForm::api) {
    // The page head belongs to the page; an answer has its own header.
    if (head_template_open) {
      text_close(support_file);
    }
    answer_api(api_request, argc, argv);
  }
  // The console's options, before anything is written: --version and
  // --import end the run there. A lone number, or none, is no option.
  CommandLine command_line;
  if (output_form == OutputForm::console && argc > 1 &&
      (argv[1][0] == '-' || argc > 2)) {
    read_command_line(argc, argv, request_options, command_line);
  }
  if (configuration_open) {
    head_template_open = open_page_file(head_template_name);
  }
  if (output_form == OutputForm::page) {
    read_request(environment, request_options);
    write_page_head(head_template_open, request_options);
    line_end = "<br>\n";
  }
  put_char('\n');
  if (command_line.collection_given) {
    locate_quote_file(command_line.quote_file_name);
  } else {
    locate_quote_file();
  }
  if (!open_index()) {
    build_index();
  }
  // The number, or the usage text, stands where the options end; only the
  // console's options filter a console run or a page.
  int skipped = command_line.first_argument - 1;
  bool preformatted =
      read_chosen_quote(argc - skipped, argv + skipped,
                        skipped > 0 && is_filtered(request_options.filter));
  write_quote(preformatted, output_form);
  if (output_form == OutputForm::page) {
    write_page_foot();
  }
  return 1;
}
