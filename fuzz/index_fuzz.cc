// Opening a damaged index: any bytes as the index file beside a small quote
// file, then the rest of a run in one of its forms (console, page, quote
// API): the selection from a console argument or a next= number, reading
// the quote's line through the index as the program does (read_quote), and
// writing it.
//
// Checked: each outcome is the one the index's bytes call for, with its
// exact message: an index of 0 to 7 bytes fails with the read message; a
// negative count or a size that differs from the quote file's asks for a
// rebuild (the latter with its message, the quote API's without a word); a
// table too short for the quote's entry and the next fails with the read
// message naming the index. Otherwise what is read is never a fragment:
// where the entry starts a line of the file and the next entry is where
// that line ends, the line is shown, byte for byte as the reference renders
// it, and the index is left as it was; anywhere else the index is judged
// stale and replaced by the one the builder must write (the console and the
// page end there with the rebuild's messages and status 0; the quote API
// goes on with the new index, silently). No run leaves another file behind.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "reference.h"
#include "render/quote_line.h"
#include "run/state.h"
#include "select/selection.h"
#include "store/quote_index.h"
#include "store/quote_text.h"

namespace {

std::string quote_file_variant(int variant) {
  switch (variant) {
  case 0:
    return "Look before you leap. ` Old saying\n"
           "`  two  spaces^and a caret\n"
           "\n"
           "A rolling stone -- they say -- gathers no moss.\n"
           "last line without a feed";
  case 1:
    return "";
  case 2:
    return "first\r\nsecond\r\n\x1a after the end\n";
  default: {
    std::string many;
    for (int i = 0; i < 100; ++i) {
      many += "quote number " + std::to_string(i) + " of a hundred\n";
    }
    return many;
  }
  }
}

// The forms a run may take, as the driver sets them.
constexpr OutputForm forms[] = {OutputForm::console, OutputForm::page,
                                OutputForm::api};

// What the console and the page write when they rebuild the index: its
// message, then the console's line counter up to the scan's last step.
std::string rebuild_output(const std::string& index_name, int32_t count,
                           bool page) {
  std::string output = "\nre-building index file " + index_name + "\n";
  for (int32_t n = 1; !page && n <= count + 1; ++n) {
    output += "\rline " + std::to_string(n);
  }
  return output;
}

// Where the line starting at `start` ends, as the line reader takes it, or
// -1 when no line starts there: not at the file's start or just behind a
// line feed, or nothing to read there.
int64_t line_end_at(const std::string& quotes, int64_t start) {
  if (start < 0 || start > static_cast<int64_t>(quotes.size()) ||
      (start > 0 && quotes[static_cast<size_t>(start - 1)] != '\n')) {
    return -1;
  }
  TextModel file;
  file.bytes = quotes;
  model_seek(file, start);
  return model_read_piece(file, 16383).empty() ? -1 : file.position;
}

// What a failure of the quote API hands to its answer (the message with the
// server's directories taken out), written where the output is captured.
void record_answer(const char* message) {
  fputs("{answer} ", stdout);
  fputs(message, stdout);
}

// A failure's output in `form`: the message naming the file by its path,
// or the quote API's answer naming it by its bare name.
std::string failure(OutputForm form, const std::string& message,
                    const std::string& path) {
  if (form != OutputForm::api) {
    return "\n" + message + " " + path;
  }
  return "{answer} " + message + " " + path.substr(path.rfind('/') + 1);
}

bool usable = false;
bool shown = false;
std::string read_line;  // line_buffer as read_quote left it
char argument[32];
char program_name[] = "dictorn";
char* arguments[] = {program_name, argument, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string quotes =
      quote_file_variant(provider.ConsumeIntegralInRange<int>(0, 3));
  const OutputForm form = provider.PickValueInArray(forms);
  const bool page = form == OutputForm::page;
  const uint64_t number = provider.ConsumeIntegral<uint64_t>();
  const int32_t next_value = provider.ConsumeIntegral<int32_t>();
  const std::string index = provider.ConsumeRemainingBytesAsString();
  const std::string quote = work_directory() + "/dictorn.txt";
  const std::string index_name = work_directory() + "/dictorn.ndx";
  write_file(quote, quotes);
  write_file(index_name, index);

  reset_program_state();
  snprintf(quote_path, sizeof quote_path, "%s", quote.c_str());
  REQUIRE(index_path_for(quote_path, index_path) && index_name == index_path,
          "the index sits beside the quote file", index_path);
  REQUIRE(text_open(quote_file, quote_path), "the quote file opens", quote);
  snprintf(argument, sizeof argument, "%llu",
           static_cast<unsigned long long>(number));
  page_mode = form != OutputForm::console;
  output_form = form;
  line_end = page ? "<br>\n" : "\n";
  request_options.next_given = page_mode;
  request_options.next_value = next_value;
  failure_answer = record_answer;
  usable = false;
  shown = false;
  read_line.clear();
  // The quote API logs each failure to standard error: not into the
  // fuzzer's log for every input.
  static FILE* log_sink = fopen("/dev/null", "w");
  FILE* saved_log = stderr;
  stderr = log_sink ? log_sink : saved_log;
  Outcome outcome = run_program_code([] {
    usable = open_index();
    if (!usable) {
      return;
    }
    select_quote(request_options, 2, arguments);
    bool preformatted = false;
    shown = read_quote(current_quote, preformatted);
    read_line = line_buffer;
    if (shown && output_form != OutputForm::api) {
      write_quote(preformatted, output_form);
    }
  });
  stderr = saved_log;
  const int32_t count_after = quote_count;

  // The run as the index's bytes call for it.
  const IndexModel rebuilt = model_index(quotes);
  std::string expected;
  std::string expected_index = index;
  bool ends = true;
  int status = 1;
  bool expect_usable = true;
  bool expect_shown = false;
  std::string expect_line;
  const int64_t quote_size = static_cast<int64_t>(quotes.size());
  const int32_t count = index.size() >= 4 ? read_le32(index, 0) : 0;
  int64_t start = -1;
  int64_t end = -1;
  if (index.size() < 8) {
    expected = failure(form, "error reading", index_name);
    expect_usable = false;
  } else if (count < 0) {
    ends = false;
    expect_usable = false;
  } else if (read_le32(index, 4) != quote_size) {
    expected = form == OutputForm::api ? "" : "\ntext file size difference\n";
    ends = false;
    expect_usable = false;
  } else if (count == 0) {
    expected = failure(form, "error reading", quote);
  } else {
    int64_t k = 0;
    if (page_mode) {
      k = next_value < 0 ? 0 : next_value;
      k = k > count - 1 ? count - 1 : k;
    } else {
      k = static_cast<int64_t>(number % static_cast<uint64_t>(count));
    }
    size_t at = 8 + 4 * static_cast<size_t>(k);
    if (at + 8 > index.size()) {
      expected = failure(form, "error reading", index_name);
    } else {
      start = read_le32(index, at);
      end = read_le32(index, at + 4);
      int64_t whole_end = line_end_at(quotes, start);
      if (whole_end >= 0 && whole_end == end) {
        // A whole line of the file: shown, the index left alone.
        LineModel line = model_quote_line(quotes, start);
        ends = false;
        expect_shown = true;
        expect_line = line.text;
        if (form != OutputForm::api) {
          expected = (page ? quote_block_opening : "") +
                     model_format(line, page).output;
        }
      } else {
        // The index proves stale: replaced by the builder's.
        expected_index = rebuilt.file_bytes;
        if (form == OutputForm::api) {
          ends = false;
        } else {
          expected = rebuild_output(index_name, rebuilt.quote_count, page);
          status = 0;
        }
      }
    }
  }
  std::string context = "form " + std::to_string(static_cast<int>(form)) +
                        " count " + std::to_string(count) + " entry " +
                        std::to_string(start) + " to " + std::to_string(end) +
                        "\nexpected " + printable(expected) + "\nactual   " +
                        printable(outcome.output);
  REQUIRE(outcome.ended == ends && (!ends || outcome.status == status),
          "the run ends exactly when the index calls for it",
          context + "\nstatus " + std::to_string(outcome.status));
  REQUIRE(outcome.output == expected, "the output is the expected one",
          context);
  REQUIRE(usable == expect_usable || outcome.ended,
          "the index is judged usable as its header says", context);
  REQUIRE(shown == expect_shown,
          "a line is shown exactly when the index gives a whole line", context);
  REQUIRE(!shown || read_line == expect_line,
          "the line read is the whole line the entry starts",
          context + "\nline " + printable(read_line));
  REQUIRE(!(form == OutputForm::api && usable && !shown && !outcome.ended) ||
              count_after == rebuilt.quote_count,
          "the quote API goes on with the new index's count", context);
  REQUIRE(read_file(index_name) == expected_index,
          "the index changes only where it proved stale, to the builder's",
          context);
  reset_program_state();
  std::vector<std::string> others = other_files({"dictorn.txt", "dictorn.ndx"});
  REQUIRE(others.empty(), "a run leaves no other file",
          others.empty() ? "" : others[0]);
  return 0;
}
