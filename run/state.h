#pragma once
// The process-wide state that the stages of one run share. Every flag and
// buffer here is defined once, with its initial value, in state.cc.

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// 16384: the working line buffer; the index builder reports its line limit
// as this size.
constexpr size_t line_buffer_size = 16384;

// 255: the longest address the navigation forms may call.
constexpr size_t script_address_size = 256;
constexpr char default_script_address[] = "/cgi-bin/dictorn32.exe";
static_assert(sizeof default_script_address <= script_address_size);

// Standard output's buffer: a run's page fits many times over, and a rebuild's
// progress text goes out in few writes.
constexpr size_t output_buffer_size = 64 * 1024;

// 200: the longest text an author or word filter may hold, terminator
// beside.
constexpr size_t filter_text_size = 201;

// 32: the longest collection's name (store/collection.h); the terminator
// beside.
constexpr size_t collection_name_size = 33;

// 50: the most quotes one answer of the API's /random?limit=N holds.
constexpr int32_t most_quotes = 50;

// What a quote must be to be shown, beyond its number: the API's /random
// parameters or the console's options. The defaults let every quote pass.
struct QuoteFilter {
  // Bounds of quote_length (store/quote_text.h), inclusive.
  int32_t min_length = 0;
  int32_t max_length = INT32_MAX;
  // The most lines the console lays the quote out in.
  int32_t max_lines = INT32_MAX;
  // Texts the author, or the text or the author, must contain (the ASCII
  // letters' case ignored); empty: any.
  char author[filter_text_size] = {};
  char query[filter_text_size] = {};
};

// What the query string (or the API's path, or the command line) asked for.
struct RequestOptions {
  bool next_given = false;
  int32_t next_value = 0;
  bool daily_given = false;
  // The quote of a given day (the API's /daily/YYYY-MM-DD) in place of
  // today's: any second of that UTC day.
  bool day_given = false;
  int64_t day_seconds = 0;
  // Only a quote that passes it is shown.
  QuoteFilter filter;
  // The first quote whose id (store/quote_text.h) is quote_id: the API's
  // /id/HEX.
  bool id_given = false;
  uint64_t quote_id = 0;
  // How many different quotes to pick (the API's /random?limit=N), 1 to
  // most_quotes; 0: one, and not as a list.
  int32_t limit = 0;
  // The collection whose quote file is read, or empty: the main file.
  char collection[collection_name_size] = {};
  const char* request_error = nullptr;
};

// The form this run's output takes, chosen once by the driver before
// anything is written. Stages that write ask it; none asks the request.
enum class OutputForm { console, page, api };

// Whether the installation makes this run a CGI program: set once the
// configuration file or the page-head template opens. It decides what the
// run reads (the request, or the command line); output_form decides what
// it writes.
extern bool page_mode;
extern OutputForm output_form;
// An API answer to a HEAD request: its headers without the body.
extern bool headers_only;
extern const char* line_end;
// The page's head declares UTF-8 (<meta charset="utf-8">): its quotes are
// written in UTF-8, a Windows-1252 line recoded and the dash U+2014. Else
// a quote goes out as stored, its dash the Windows-1252 byte 0x97.
extern bool page_utf8;
// default_script_address, or configured_script_address once the
// configuration has set one.
extern const char* script_address;
extern char configured_script_address[script_address_size];

// One byte beyond the line buffer lets the longest last line the builder
// accepts be shown whole behind the two-space indent.
extern char line_buffer[line_buffer_size + 1];

// A copy of a quote that store/quote_layout counts the lines of without
// changing the quote.
extern char layout_buffer[line_buffer_size + 1];

// A quote of a collection being imported (app/collection_import), its lines
// as read: room for one that is twice as long as a quote line may be.
constexpr size_t import_buffer_size = 2 * line_buffer_size;
extern char import_buffer[import_buffer_size];

// What the run has written to standard output and not yet written out
// (run/output): the first output_used bytes.
extern char output_buffer[output_buffer_size];
extern size_t output_used;
// Standard output refused a write since the last put_flush.
extern bool output_failed;

// What the request asked for, whatever form answers it. The quote API's
// own record of its request (the route, the method, the conditional and
// preflight headers) is not shared state: the driver keeps it
// (app/api_request.h).
extern RequestOptions request_options;

// The calendar reading the quote of the day was chosen by, kept so that the
// API dates that quote and its cache lifetime by the same second.
extern int64_t daily_seconds;

// Where an installation keeps its quote file (the install prefix's
// share/dictorn), looked in when the file search finds none; empty: nowhere.
// The program's entry sets it from its build.
extern const char* quote_data_directory;

extern char quote_path[path_size];
extern char index_path[path_size];
extern TextFile quote_file;
extern int index_handle;

// The configuration file or a page template; one is open at a time
// (store/support_file.h).
extern TextFile support_file;

// The index path behind ".<16 hex digits>.tmp": a new index's temporary name.
constexpr size_t temporary_path_size = path_size + 21;

// Set while a new index is written under a temporary name, so that a failure
// can remove it.
extern char pending_index_path[temporary_path_size];

// The random source's state (select/random.h).
extern uint32_t random_state;

// The quotes /random?limit=N picked, in the order they are shown.
extern int32_t picked_quotes[most_quotes];
extern int32_t picked_count;
// How a CGI run reads quotes when the index is missing or stale and the
// directory refuses a new one: from the quote file itself, after one pass
// that counted its lines and kept where every line_mark_stride-th line
// starts (line k's mark is k / line_mark_stride). 1024 marks: a quote is
// then at most a thousandth of the file's lines behind its mark. A stride of
// 0: the run reads through the index.
constexpr size_t line_mark_count = 1024;
extern int32_t line_marks[line_mark_count];
extern int32_t line_mark_stride;

extern int32_t quote_count;
extern int32_t last_quote;
extern int32_t current_quote;

// Writes an API answer's 500 with the failure's message: set by the driver,
// since the reporting unit stands beneath the writers of answers.
extern void (*failure_answer)(const char* message);

// Puts every flag and buffer above back to its initial value and closes the
// files open in them: for harnesses that run the stages more than once in
// one process.
void reset_state();
