// Opening a damaged index: any bytes as the index file beside a small quote
// file, then the rest of a run in one of its forms (console, page, quote
// API): the selection from a console argument or a next= number, reading
// the quote's line through the index as the program does (read_quote, the
// choice made again when the read replaced the index), and writing it. As
// root, the files lie in a directory the program must not write into (one
// another user owns) for some inputs.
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
// goes on with the new index, silently). Where the directory refuses a new
// index, a page or an answer reads the quote file itself instead and shows
// the line the new index would give, and a console run fails with "cannot
// open new". No run leaves another file behind.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "reference.h"
#include "render/quote_line.h"
#include "run/output.h"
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
  put_text("{answer} ");
  put_text(message);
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

// What a run must do with one input.
struct Expected {
  bool ends = true;  // it ends, with this status
  int status = 1;
  std::string output;
  std::string index;  // the index file afterwards
  bool usable = true;
  bool shown = false;
  std::string line;  // the line read when shown
};

// A directory in the work directory that another user owns: a run as root
// must not write into it (no other user may lead root's writes). Made
// once; false where it cannot be (not root), and the inputs that would use
// it use the work directory.
constexpr char refusing_name[] = "refusing";
std::string refusing_directory() {
  return work_directory() + "/" + refusing_name;
}
bool refusing_directory_made() {
  static const bool made = [] {
    const uid_t nobody = 65534;
    std::string path = refusing_directory();
    return geteuid() == 0 && mkdir(path.c_str(), 0755) == 0 &&
           chown(path.c_str(), nobody, nobody) == 0;
  }();
  return made;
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
  const bool refusing = provider.ConsumeBool() && refusing_directory_made();
  const uint64_t number = provider.ConsumeIntegral<uint64_t>();
  const int32_t next_value = provider.ConsumeIntegral<int32_t>();
  const std::string index = provider.ConsumeRemainingBytesAsString();
  const std::string directory =
      refusing ? refusing_directory() : work_directory();
  const std::string quote = directory + "/dictorn.txt";
  const std::string index_name = directory + "/dictorn.ndx";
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
  // The quote API logs each failure, and a run that may not rebuild says so,
  // on standard error: not into the fuzzer's log for every input.
  static FILE* log_sink = fopen("/dev/null", "w");
  FILE* saved_log = stderr;
  stderr = log_sink ? log_sink : saved_log;
  Outcome outcome = run_program_code([] {
    usable = open_index();
    if (!usable) {
      return;
    }
    // As the driver does: a read that replaced the index chooses again.
    for (int attempt = 0; attempt < 2 && !shown; ++attempt) {
      select_quote(request_options, 2, arguments);
      bool preformatted = false;
      shown = read_quote(current_quote, preformatted);
      if (shown) {
        read_line = line_buffer;
        if (output_form != OutputForm::api) {
          write_quote(preformatted, output_form);
        }
      }
    }
  });
  stderr = saved_log;

  // The run as the index's bytes call for it.
  const IndexModel rebuilt = model_index(quotes);
  const int32_t count = index.size() >= 4 ? read_le32(index, 0) : 0;
  // The quote a run chooses among `quotes`.
  auto choice = [&](int32_t quotes_in_file) -> int64_t {
    if (page_mode) {
      int64_t k = next_value < 0 ? 0 : next_value;
      return k > quotes_in_file - 1 ? quotes_in_file - 1 : k;
    }
    return static_cast<int64_t>(number % static_cast<uint64_t>(quotes_in_file));
  };
  Expected expected;
  expected.index = index;
  // Shows the line that starts at `offset`.
  auto show = [&](int64_t offset) {
    LineModel line = model_quote_line(quotes, offset);
    expected.ends = false;
    expected.shown = true;
    expected.line = line.text;
    if (form != OutputForm::api) {
      expected.output =
          (page ? quote_block_opening : "") + model_format(line, page).output;
    }
  };
  // The run goes on reading the quote file as the builder indexes it: a new
  // index, or (where it may not write one) the file itself.
  auto read_as_rebuilt = [&]() {
    if (rebuilt.quote_count == 0) {
      expected.output = failure(form, "error reading", quote);
      return;
    }
    show(rebuilt.entries[static_cast<size_t>(choice(rebuilt.quote_count))]);
  };
  int64_t start = -1;
  int64_t end = -1;
  if (index.size() < 8) {
    expected.output = failure(form, "error reading", index_name);
    expected.usable = false;
  } else if (count < 0 ||
             read_le32(index, 4) != static_cast<int32_t>(quotes.size())) {
    if (refusing && form != OutputForm::console) {
      read_as_rebuilt();
    } else {
      if (count >= 0 && form != OutputForm::api) {
        expected.output = "\ntext file size difference\n";
      }
      expected.ends = false;
      expected.usable = false;
    }
  } else if (count == 0) {
    expected.output = failure(form, "error reading", quote);
  } else {
    size_t at = 8 + 4 * static_cast<size_t>(choice(count));
    if (at + 8 > index.size()) {
      expected.output = failure(form, "error reading", index_name);
    } else {
      start = read_le32(index, at);
      end = read_le32(index, at + 4);
      int64_t whole_end = line_end_at(quotes, start);
      if (whole_end >= 0 && whole_end == end) {
        // A whole line of the file: shown, the index left alone.
        show(start);
      } else if (form == OutputForm::console && refusing) {
        expected.output = "\nre-building index file " + index_name +
                          "\n\ncannot open new " + index_name;
      } else if (form == OutputForm::api || refusing) {
        expected.index = refusing ? index : rebuilt.file_bytes;
        read_as_rebuilt();
      } else {
        expected.index = rebuilt.file_bytes;
        expected.output = rebuild_output(index_name, rebuilt.quote_count, page);
        expected.status = 0;
      }
    }
  }
  std::string context = "form " + std::to_string(static_cast<int>(form)) +
                        (refusing ? " refusing" : "") + " count " +
                        std::to_string(count) + " entry " +
                        std::to_string(start) + " to " + std::to_string(end) +
                        "\nexpected " + printable(expected.output) +
                        "\nactual   " + printable(outcome.output);
  REQUIRE(outcome.ended == expected.ends &&
              (!expected.ends || outcome.status == expected.status),
          "the run ends exactly when the index calls for it",
          context + "\nstatus " + std::to_string(outcome.status));
  REQUIRE(outcome.output == expected.output, "the output is the expected one",
          context);
  REQUIRE(usable == expected.usable || outcome.ended,
          "the index is judged usable as its header says", context);
  REQUIRE(shown == expected.shown,
          "a line is shown exactly when it is a whole line of the file",
          context);
  REQUIRE(read_line == expected.line,
          "the line read is the whole line its entry starts",
          context + "\nline " + printable(read_line));
  REQUIRE(read_file(index_name) == expected.index,
          "the index changes only where it proved stale, to the builder's",
          context);
  reset_program_state();
  std::vector<std::string> others =
      other_files({"dictorn.txt", "dictorn.ndx", refusing_name});
  std::vector<std::string> refused_others =
      refusing ? other_files({"dictorn.txt", "dictorn.ndx"}, directory)
               : std::vector<std::string>();
  REQUIRE(others.empty() && refused_others.empty(),
          "a run leaves no other file",
          others.empty() && refused_others.empty()
              ? ""
              : (others.empty() ? refused_others : others)[0]);
  return 0;
}
