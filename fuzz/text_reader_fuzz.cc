// The text reader over any bytes, then the index builder over the same
// file. The input's tail chooses a few reads, skips, single characters and
// seeks (and whether reading is limited, as the builder limits it); the rest
// is the file.
//
// Checked against the reference model: every piece's bytes, every position
// (so offsets stay within the file unless a seek went beyond it), the CR LF
// and 0x1A rules. Then the builder: its exact messages, the index file byte
// for byte, no file left behind, and every line reached through the index
// read back as the model reads it.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "run/state.h"
#include "store/index_builder.h"
#include "store/quote_index.h"

namespace {

// operation_count only bounds the provider's choice and is never drawn.
enum Operation { read_piece, skip_piece, get_char, seek, operation_count };

struct Step {
  Operation operation;
  uint32_t argument;
};

// Holds every kept piece; its size also bounds max_size, and a 16383-character line fits.
char piece[20000];

// Runs the steps against the program's reader and a TextModel in lockstep, so a difference in a
// piece, character, seek result or position fails at the step where it appears.
void check_reads(const std::vector<Step>& steps, const std::string& bytes,
                 const std::string& path, bool limited, int64_t limit,
                 bool large_reads) {
  reset_program_state();
  REQUIRE(text_open(quote_file, path.c_str()), "the file opens", path);
  TextModel model;
  model.bytes = bytes;
  if (limited) {
    text_set_limit(quote_file, limit);
    model.limit = limit;
  }
  // Large reads exist only on the program's side, so no result may depend on them.
  text_set_large_reads(quote_file, large_reads);
  const int64_t size = static_cast<int64_t>(bytes.size());
  int64_t farthest = size;  // reading stays within the file or a seek's target
  for (const Step& step : steps) {
    std::string context = "step " + std::to_string(step.operation) + " " +
                          std::to_string(step.argument) + " at " +
                          std::to_string(model.position);
    switch (step.operation) {
    case read_piece:
    case skip_piece: {
      // 1 to 20000 characters: an argument of 19999 gives 20000, and 20000 gives 1.
      size_t max_size = 1 + step.argument % sizeof piece;
      bool keep = step.operation == read_piece;
      size_t got =
          text_read_piece(quote_file, keep ? piece : nullptr, max_size);
      std::string expected = model_read_piece(model, max_size);
      REQUIRE(got == expected.size(), "a piece has the model's length",
              context + " got " + std::to_string(got) + " expected " +
                  std::to_string(expected.size()));
      if (keep) {
        REQUIRE(std::string(piece, got) == expected,
                "a piece holds the model's bytes",
                context + "\n" + printable(std::string(piece, got)) + "\n" +
                    printable(expected));
      }
      break;
    }
    case get_char: {
      int c = text_get(quote_file);
      // A character is a one-character piece, so CR LF comes back as a line feed and any stop as
      // -1.
      std::string expected = model_read_piece(model, 1);
      int model_c =
          expected.empty() ? -1 : static_cast<unsigned char>(expected[0]);
      REQUIRE(c == model_c, "a character is the model's", context);
      break;
    }
    case seek: {
      // Offsets run from -1 to two past the end. For 5 bytes, argument % 9 gives 0..8 and the
      // offset -1..7, which covers a refused seek and seeks beyond the end.
      int64_t offset =
          static_cast<int64_t>(step.argument % (bytes.size() + 4)) - 1;
      bool done = text_seek(quote_file, offset);
      if (done) {
        // A seek beyond the end raises the bound to its target, and a later seek within the file
        // lowers it to the size again.
        farthest = offset > size ? offset : size;
      }
      REQUIRE(done == model_seek(model, offset), "a seek succeeds as modelled",
              context);
      break;
    }
    // Never drawn; listed so the switch covers the enum.
    case operation_count:
      break;
    }
    int64_t position = text_position(quote_file);
    REQUIRE(position == model.position, "the position is the model's",
            context + " position " + std::to_string(position));
    REQUIRE(position >= 0, "a position is never negative", context);
    REQUIRE(position <= farthest, "reading never moves beyond the file",
            context);
  }
  // Running into the end, the limit or a 0x1A must not count as a read error.
  REQUIRE(!text_failed(quote_file), "reading a regular file reports no error",
          path);
  reset_program_state();
}

// Rebuilds the index, checks its messages and bytes against model_index, then reopens everything
// and reads lines back through the new index.
void check_build(const std::string& bytes, const std::string& path, bool page) {
  const std::string directory = work_directory();
  const std::string index = directory + "/dictorn.ndx";
  // An index left from an earlier input is removed first, so the written-bytes and no-index checks
  // see only this build.
  unlink(index.c_str());
  reset_program_state();
  snprintf(quote_path, sizeof quote_path, "%s", path.c_str());
  snprintf(index_path, sizeof index_path, "%s", index.c_str());
  REQUIRE(text_open(quote_file, quote_path), "the file opens", path);
  page_mode = page;
  output_form = page ? OutputForm::page : OutputForm::console;
  Outcome outcome = run_program_code([] { build_index(); });
  IndexModel model = model_index(bytes);

  std::string expected = "\nre-building index file " + index + "\n";
  // Each read, the last empty one included, shows a console line number. For "a\nb\n" three reads
  // give "\rline 1" to "\rline 3"; a too-long line ends the count at its own number.
  int32_t lines = model.too_long ? model.too_long_line : model.quote_count + 1;
  if (!page) {
    for (int32_t n = 1; n <= lines; ++n) {
      expected += "\rline " + std::to_string(n);
    }
  }
  // Only the quote file and the index may remain, whether or not the build failed.
  std::vector<std::string> others = other_files({"dictorn.txt", "dictorn.ndx"});
  REQUIRE(others.empty(), "a rebuild leaves no other file",
          others.empty() ? "" : others[0]);
  if (model.too_long) {
    expected += " too long in " + path + " (limit 16381 characters)";
    REQUIRE(outcome.ended && outcome.status == 1 && outcome.output == expected,
            "a too-long line fails with its message",
            printable(outcome.output));
    REQUIRE(!file_exists(index), "a failed rebuild writes no index", index);
    reset_program_state();
    return;
  }
  // A successful build ends the run itself, with status 0.
  REQUIRE(
      outcome.ended && outcome.status == 0 && outcome.output == expected,
      "a rebuild ends with status 0 and its messages only",
      printable(outcome.output) + "\nstatus " + std::to_string(outcome.status));
  std::string written = read_file(index);
  REQUIRE(written == model.file_bytes, "the index matches the model",
          std::to_string(written.size()) + " vs " +
              std::to_string(model.file_bytes.size()));

  // Reach lines through the new index as a run does.
  reset_program_state();
  // Fresh state and a reopened file, so open_index sees only the index just written.
  snprintf(quote_path, sizeof quote_path, "%s", path.c_str());
  snprintf(index_path, sizeof index_path, "%s", index.c_str());
  REQUIRE(text_open(quote_file, quote_path), "the file opens", path);
  static bool usable = false;
  Outcome opened = run_program_code([] { usable = open_index(); });
  REQUIRE(!opened.ended && usable && opened.output.empty() &&
              quote_count == model.quote_count,
          "a fresh index is usable", printable(opened.output));
  const int64_t size = static_cast<int64_t>(bytes.size());
  for (int32_t k = 0; k < model.quote_count; ++k) {
    // Above 40 quotes only the first 21 and the last 20 are reached.
    if (model.quote_count > 40 && k > 20 && k < model.quote_count - 20) {
      continue;
    }
    // Static, like usable, so the capture-less lambda can name it.
    static int32_t wanted = 0;
    wanted = k;
    Outcome reached = run_program_code([] { seek_quote(wanted); });
    REQUIRE(!reached.ended, "an indexed line can be reached",
            printable(reached.output));
    int64_t offset = model.entries[static_cast<size_t>(k)];
    REQUIRE(offset >= 0 && offset < size, "a line offset lies within the file",
            std::to_string(offset));
    // Reads from wherever seek_quote left the reader; the model reads from the expected entry.
    size_t got = text_read_piece(quote_file, piece, 16383);
    TextModel line;
    line.bytes = bytes;
    line.position = offset;
    std::string expected_line = model_read_piece(line, 16383);
    // got > 0 also shows that the line at the entry is not empty.
    REQUIRE(std::string(piece, got) == expected_line && got > 0,
            "an indexed line reads back as the model's",
            "line " + std::to_string(k));
  }
  reset_program_state();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The provider takes, in order, three flags, the limit choice and up to 12 steps; the rest of
  // the input is the file.
  FuzzedDataProvider provider(data, size);
  const bool page = provider.ConsumeBool();
  const bool limited = provider.ConsumeBool();
  const bool large_reads = provider.ConsumeBool();
  const uint32_t limit_choice = provider.ConsumeIntegral<uint32_t>();
  std::vector<Step> steps(provider.ConsumeIntegralInRange<size_t>(0, 12));
  for (Step& step : steps) {
    step.operation = static_cast<Operation>(
        provider.ConsumeIntegralInRange<int>(0, operation_count - 1));
    step.argument = provider.ConsumeIntegral<uint32_t>();
  }
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const std::string path = work_directory() + "/dictorn.txt";
  write_file(path, bytes);
  // 0 to size + 1: a limit of 0 makes every read empty, and size + 1 lies past the end and acts as
  // no limit.
  const int64_t limit = static_cast<int64_t>(limit_choice % (bytes.size() + 2));

  // Both checks use the same file; each resets the program state itself.
  check_reads(steps, bytes, path, limited, limit, large_reads);
  check_build(bytes, path, page);
  return 0;
}
