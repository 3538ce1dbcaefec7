#include "run/state.h"

#include <string.h>

bool page_mode = false;
OutputForm output_form = OutputForm::console;
bool headers_only = false;
const char* line_end = "\n";
bool page_utf8 = false;
const char* script_address = default_script_address;
char configured_script_address[script_address_size];
// Each buffer a run writes starts a memory page, as does each text file's
// record with its buffer's start behind it: the few hundred bytes a run puts
// in one then touch one page, where an unaligned start could spread them over
// two, and every page first touched costs a page fault.
// The line buffer is the exception, on the program built on musl: it starts
// right behind the small variables (cmake/data_page.ld), on the page they
// share, so that a quote of up to about a kilobyte, which every run reads
// into it, touches no page more.
__attribute__((section(".lbss.line"))) char line_buffer[line_buffer_size + 1];
alignas(4096) char output_buffer[output_buffer_size];
size_t output_used = 0;
bool output_failed = false;
alignas(4096) char layout_buffer[line_buffer_size + 1];
alignas(4096) char import_buffer[import_buffer_size];
RequestOptions request_options;
int64_t daily_seconds = 0;
void (*failure_answer)(const char* message) = nullptr;
const char* quote_data_directory = "";
char quote_path[path_size];
char index_path[path_size];
// constinit: set up when the program is built, so that no start-up code
// touches the pages of the records' buffers.
alignas(4096) constinit TextFile quote_file{};
int index_handle = -1;
alignas(4096) constinit TextFile support_file{};
// Written only by a rebuild: apart from the variables every run touches
// (large data, behind them), so that those, with the C library's, take as
// few memory pages as they can.
__attribute__((
    section(".lbss.rare"))) char pending_index_path[temporary_path_size];
uint32_t random_state = 0;
// Written only by /random?limit=N: apart, as pending_index_path.
__attribute__((section(".lbss.rare"))) int32_t picked_quotes[most_quotes];
__attribute__((section(".lbss.rare"))) int32_t picked_count;
// Written only by a run without a usable index: apart, as
// pending_index_path.
__attribute__((section(".lbss.rare"))) int32_t line_marks[line_mark_count];
int32_t line_mark_stride = 0;
int32_t quote_count = 0;
int32_t last_quote = 0;
int32_t current_quote = 0;

void reset_state() {
  page_mode = false;
  output_form = OutputForm::console;
  headers_only = false;
  line_end = "\n";
  page_utf8 = false;
  script_address = default_script_address;
  configured_script_address[0] = '\0';
  memset(line_buffer, 0, sizeof line_buffer);
  output_used = 0;
  output_failed = false;
  request_options = RequestOptions{};
  daily_seconds = 0;
  failure_answer = nullptr;
  quote_data_directory = "";
  quote_path[0] = '\0';
  index_path[0] = '\0';
  text_close(quote_file);
  text_close(support_file);
  if (index_handle >= 0) {
    file_close(index_handle);
  }
  index_handle = -1;
  pending_index_path[0] = '\0';
  random_state = 0;
  picked_count = 0;
  line_mark_stride = 0;
  quote_count = 0;
  last_quote = 0;
  current_quote = 0;
}
