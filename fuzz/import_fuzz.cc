// dictorn --import over any bytes as the collection: the whole run, its
// quote lines on standard output and its report on standard error.
//
// Checked on their own: the run ends with status 0; the report's last line
// counts the quote lines written; every line written fits a quote line
// (16,381 bytes), holds no NUL byte, and holds at most one author mark
// (" ` "); no more lines are written than the input has quotes; and the
// lines written, as a quote file, are indexed without a message.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/collection_import.h"
#include "fuzz_support.h"
#include "run/state.h"
#include "store/index_builder.h"

namespace {

char report_bytes[1 << 20];

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = work_directory() + "/collection";
  write_file(path, bytes);

  reset_program_state();
  FILE* report = fmemopen(report_bytes, sizeof report_bytes, "w");
  if (!report) {
    abort();
  }
  FILE* saved = stderr;
  stderr = report;
  static const char* import_path;
  import_path = path.c_str();
  Outcome outcome = run_program_code([] { import_collection(import_path); });
  stderr = saved;
  long reported = ftell(report);
  fclose(report);
  const std::string text(report_bytes, static_cast<size_t>(reported));

  REQUIRE(outcome.ended && outcome.status == 0, "the import ends with status 0",
          text);
  // The report's last line: "<path>: W quotes written, ...".
  const std::string summary = path + ": ";
  size_t last = text.rfind(summary);
  REQUIRE(last != std::string::npos && text.back() == '\n',
          "the report ends with its summary", printable(text));
  long written = strtol(text.c_str() + last + summary.size(), nullptr, 10);
  const std::string& output = outcome.output;
  REQUIRE(output.empty() || output.back() == '\n', "the output is whole lines",
          printable(output.substr(0, 200)));
  long lines = 0;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end - start);
    REQUIRE(line.size() <= imported_line_limit, "a line fits a quote line",
            std::to_string(line.size()));
    REQUIRE(line.find('\0') == std::string::npos, "a line holds no NUL byte",
            printable(line));
    REQUIRE(count_of(line, " ` ") <= 1, "a line holds one author mark at most",
            printable(line));
    REQUIRE(!line.empty(), "no line is empty", printable(output));
    ++lines;
    start = end + 1;
  }
  REQUIRE(lines == written, "the summary counts the lines written",
          std::to_string(lines) + " lines, " + printable(text));
  REQUIRE(static_cast<size_t>(lines) <= count_of("\n" + bytes, "\n%") + 1,
          "no more lines than quotes", std::to_string(lines));

  // The lines written make a quote file that the builder indexes.
  const std::string quotes = work_directory() + "/dictorn.txt";
  const std::string index = work_directory() + "/dictorn.ndx";
  write_file(quotes, output);
  unlink(index.c_str());
  reset_program_state();
  output_form = OutputForm::page;  // no progress text
  snprintf(quote_path, sizeof quote_path, "%s", quotes.c_str());
  snprintf(index_path, sizeof index_path, "%s", index.c_str());
  REQUIRE(text_open(quote_file, quote_path), "the quote file opens", quotes);
  Outcome built = run_program_code([] { build_index(); });
  REQUIRE(built.ended && built.status == 0, "the lines written are indexed",
          printable(built.output.substr(0, 300)));
  return 0;
}
