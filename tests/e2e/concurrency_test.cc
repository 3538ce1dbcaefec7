// Many console runs at once over one quote file while another process keeps
// appending quotes to it, so that runs find the index stale and rebuild it
// concurrently. The same through lighttpd, as a web server runs the
// program, is tests/web/concurrency_test.js.
//
// Every run must end in one of two ways: a rebuild (status 0, the size
// message unless the run looked between an append's new time and its new
// size, the rebuild message and its progress text, nothing else), or the
// exact output of a quote the file held (status 1). There is no other
// documented outcome for these runs: the index at the index path is always
// complete, so no read or seek message may appear. The Windows program has
// a third: where Windows cannot replace an open file (and under Wine), a
// rebuild that waited a second for other runs to let go of the old index
// ends with "error writing" and leaves it. At the end the index is
// byte-identical to one built from scratch, and no run left a file behind.
//
// Each append is a single write that never crosses a 4096-byte page of the
// file, so a run that measures the file sees whole lines only; the file is
// always a prefix of its final content.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// scripts/test-windows.sh runs the end-to-end suites against the Windows
// program under Wine, where each run starts a Windows process: there the
// tests make fewer runs and judge them the same way.
using test::windows_program;

struct Scale {
  int worker_count;
  int runs_per_worker;
};
constexpr Scale posix_scale = {8, 40};
constexpr Scale wine_scale = {4, 10};
const Scale& scale() { return windows_program() ? wine_scale : posix_scale; }

constexpr int initial_quotes = 40;
constexpr size_t page_size = 4096;

// Quote k: short, distinct, without markup or hyphens, so each is shown as
// one segment in either mode.
std::string quote_text(int k) {
  return "Quote " + std::to_string(k) + " says " +
         std::string(static_cast<size_t>(k % 23), 'o') + "k.";
}

// The line appended as quote k to a file of `size` bytes: the quote, or,
// when it would cross a page boundary, a filler line that ends exactly at
// the boundary (the quote follows with the next append).
std::string next_line(int k, size_t size, bool& was_quote) {
  std::string line = quote_text(k) + "\n";
  size_t room = page_size - size % page_size;
  was_quote = line.size() <= room;
  return was_quote ? line : std::string(room - 1, '~') + "\n";
}

std::string initial_file() {
  std::string bytes;
  for (int k = 0; k < initial_quotes; ++k) {
    bool was_quote = false;
    std::string line = next_line(k, bytes.size(), was_quote);
    bytes += line;
    if (!was_quote) {
      bytes += quote_text(k) + "\n";
    }
  }
  return bytes;
}

// The appending process: it appends one quote for each byte it reads from
// its pipe, while the runs go on, and ends when the pipe is closed. Tying
// the appends to the number of runs keeps the mix of rebuilds and shown
// quotes the same on a fast machine and under the sanitizers.
struct Appender {
  pid_t pid = -1;
  int pipe_to = -1;
  std::atomic<int> runs{0};
};

void start_appender(const std::string& path, Appender& appender) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fflush(stdout);
  fflush(stderr);
  appender.pid = fork();
  ASSERT_GE(appender.pid, 0);
  if (appender.pid != 0) {
    close(ends[0]);
    appender.pipe_to = ends[1];
    return;
  }
  close(ends[1]);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) {
    _exit(2);
  }
  off_t size = lseek(fd, 0, SEEK_END);
  char signal_byte;
  for (int k = initial_quotes; read(ends[0], &signal_byte, 1) == 1;) {
    for (bool was_quote = false; !was_quote;) {
      std::string line = next_line(k, static_cast<size_t>(size), was_quote);
      if (write(fd, line.data(), line.size()) !=
          static_cast<ssize_t>(line.size())) {
        _exit(3);
      }
      size += static_cast<off_t>(line.size());
    }
    ++k;
  }
  _exit(0);
}

// Called after each run: every fourth run asks for one more quote.
void count_run(Appender& appender) {
  if (appender.runs.fetch_add(1) % 4 == 0) {
    char signal_byte = 1;
    EXPECT_EQ(write(appender.pipe_to, &signal_byte, 1), 1);
  }
}

void stop(Appender& appender) {
  close(appender.pipe_to);
  int status = 0;
  waitpid(appender.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the appender was killed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the appender failed";
}

std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t feed; (feed = bytes.find('\n', start)) != std::string::npos;
       start = feed + 1) {
    lines.push_back(bytes.substr(start, feed - start));
  }
  EXPECT_EQ(start, bytes.size()) << "the quote file ends inside a line";
  return lines;
}

// The quote file once the appender has stopped: its bytes and lines, and
// how many lines it had at the start and has at the end.
struct GrownFile {
  std::string quotes;
  std::vector<std::string> lines;
  int first_count;
  int last_count;
};

GrownFile stop_growing(Appender& appender, const std::string& quote_path) {
  stop(appender);
  GrownFile file;
  file.quotes = test::read_file(quote_path);
  file.lines = lines_of(file.quotes);
  file.first_count = static_cast<int>(lines_of(initial_file()).size());
  file.last_count = static_cast<int>(file.lines.size());
  return file;
}

// How a run that began a rebuild ended: as a rebuild, as a rebuild that
// could not replace the held index (Windows), or otherwise.
enum class Outcome { other, rebuilt, held };

// What the runs of one test found.
struct Tally {
  int quotes = 0;
  int rebuilds = 0;
  int held = 0;  // rebuilds that could not replace the index
  std::set<std::string> rebuilt_outputs;  // on the console: one per size
  std::vector<std::string> failures;

  void add(Outcome rebuild, bool shown, const std::string& output,
           const std::string& what) {
    if (rebuild == Outcome::rebuilt) {
      ++rebuilds;
      rebuilt_outputs.insert(output);
    } else if (rebuild == Outcome::held) {
      ++held;
    } else if (shown) {
      ++quotes;
    } else {
      failures.push_back(what);
    }
  }
};

// Prints the figures and checks that no run failed and that both outcomes
// occurred often enough to mean something.
void report(const char* kind, const char* runs, const Tally& tally,
            int first_count, int last_count) {
  int total = tally.quotes + tally.rebuilds + tally.held +
              static_cast<int>(tally.failures.size());
  printf(
      "%s: %d %s by %d workers while the file grew from %d to %d lines: "
      "%d quotes, %d rebuilds, %zu failures\n",
      kind, total, runs, scale().worker_count, first_count, last_count,
      tally.quotes, tally.rebuilds, tally.failures.size());
  if (tally.held > 0) {
    printf("%s: %d more rebuilds waited in vain to replace the index\n", kind,
           tally.held);
  }
  if (tally.rebuilt_outputs.size() > 1) {
    printf("%s: %zu rebuilds raced another rebuild of the same file size\n",
           kind,
           static_cast<size_t>(tally.rebuilds) - tally.rebuilt_outputs.size());
  }
  EXPECT_TRUE(tally.failures.empty())
      << tally.failures.size() << " " << runs
      << " failed; the first: " << tally.failures[0];
  // Every run counts, however slow a loaded machine makes them: a run that
  // is neither a quote, a rebuild nor a failure went missing.
  EXPECT_EQ(total, scale().worker_count * scale().runs_per_worker);
  EXPECT_GT(tally.rebuilds, 0);
  EXPECT_GT(tally.quotes, 0);
}

// Runs `body(worker, i)` for i in 0 .. per_worker - 1 on each worker, all
// workers at once.
template <typename Body>
void run_workers(int per_worker, Body body) {
  std::vector<std::thread> workers;
  for (int w = 0; w < scale().worker_count; ++w) {
    workers.emplace_back([w, per_worker, &body] {
      for (int i = 0; i < per_worker; ++i) {
        body(w, i);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

// The quote number a worker asks for on its i-th run.
int asked_number(int worker, int i) { return (worker * 131 + i * 17) % 997; }

// A rebuild's output after the leading part: the size message, the rebuild
// message, and the progress of a file of count lines, for a count the file
// had; from the Windows program, possibly followed by the
// message of an index it could not replace. `index` is the index's path;
// `output` is as the program wrote it (CR LF from the Windows program).
Outcome rebuild_outcome(const std::string& output, const std::string& index,
                        int first_count, int last_count) {
  // A write moves the file's time before its size: a run that looks in
  // between finds the index stale by its time alone, and rebuilds without
  // the size message. Either is right; nothing else is.
  std::string head = test::expected("\nre-building index file " +
                                    test::shown_path(index) + "\n");
  std::string sized = test::expected("\ntext file size difference\n") + head;
  if (output.compare(0, sized.size(), sized) == 0) {
    head = sized;
  } else if (output.compare(0, head.size(), head) != 0) {
    return Outcome::other;
  }
  std::string rest = output.substr(head.size());
  Outcome outcome = Outcome::rebuilt;
  std::string held =
      test::expected("\nerror writing " + test::shown_path(index));
  if (windows_program() && rest.ends_with(held)) {
    rest.resize(rest.size() - held.size());
    outcome = Outcome::held;
  }
  size_t last = rest.rfind("\rline ");
  if (last == std::string::npos) {
    return Outcome::other;
  }
  int passes = atoi(rest.c_str() + last + 6);
  return passes >= first_count + 1 && passes <= last_count + 1 &&
                 rest == test::progress_text(passes)
             ? outcome
             : Outcome::other;
}

// The status a run that ended as `outcome` must have.
int status_of(Outcome outcome) { return outcome == Outcome::held ? 1 : 0; }

void check_index_is_fresh(const std::string& dir, const std::string& quotes) {
  std::string index = test::read_file(dir + "/dictorn.ndx");
  test::TempDir fresh;
  test::write_file(fresh.file("dictorn.txt"), quotes);
  test::RunResult built = test::run_program(fresh.path(), {});
  EXPECT_EQ(built.status, 0) << built.output;
  EXPECT_TRUE(
      test::same_bytes(index, test::read_file(fresh.file("dictorn.ndx"))))
      << "the index left by the concurrent runs differs from a fresh one";
}

TEST(Concurrency, ConsoleRunsWhileTheFileGrows) {
  test::TempDir dir;
  std::string quote_path = dir.file("dictorn.txt");
  std::string index = dir.file("dictorn.ndx");
  test::write_file(quote_path, initial_file());
  std::string program = test::program_name(test::install_program(dir.path()));
  test::RunResult first = test::run_program(dir.path(), {});
  ASSERT_EQ(first.status, 0) << first.output;

  Appender appender;
  start_appender(quote_path, appender);
  struct Run {
    int asked;
    test::RunResult result;
  };
  std::vector<std::vector<Run>> runs(static_cast<size_t>(scale().worker_count));
  run_workers(scale().runs_per_worker, [&](int w, int i) {
    int asked = asked_number(w, i);
    runs[static_cast<size_t>(w)].push_back(
        {asked, test::run_program(dir.path(), {std::to_string(asked)})});
    count_run(appender);
  });
  const auto [final_quotes, lines, first_count, last_count] =
      stop_growing(appender, quote_path);
  Tally tally;
  for (const std::vector<Run>& worker_runs : runs) {
    for (const Run& run : worker_runs) {
      const std::string& out = run.result.output;
      const std::string lead = test::expected("\n");
      Outcome rebuild = Outcome::other;
      if (out.compare(0, lead.size(), lead) == 0) {
        rebuild = rebuild_outcome(out.substr(lead.size()), index, first_count,
                                  last_count);
      }
      if (run.result.status != status_of(rebuild)) {
        rebuild = Outcome::other;
      }
      bool shown = false;
      for (int count = first_count;
           run.result.status == 1 && !shown && count <= last_count; ++count) {
        const std::string& line = lines[static_cast<size_t>(run.asked % count)];
        shown = out == test::expected("\n  " + line + "\n\n");
      }
      tally.add(rebuild, shown, out,
                "asked " + std::to_string(run.asked) + ", status " +
                    std::to_string(run.result.status) + ", signal " +
                    std::to_string(run.result.signal) + ": " + out);
    }
  }
  // Once the file stops growing, one run brings the index up to date and
  // the next shows a quote.
  test::RunResult settle = test::run_program(dir.path(), {"0"});
  if (settle.status == 0) {
    settle = test::run_program(dir.path(), {"0"});
  }
  EXPECT_EQ(settle.output, test::expected("\n  " + lines[0] + "\n\n"));
  check_index_is_fresh(dir.path(), final_quotes);
  std::vector<std::string> left = {program, "dictorn.ndx", "dictorn.txt"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(test::list_directory(dir.path()), left)
      << "a run left a file behind";

  report("console", "runs", tally, first_count, last_count);
}

}  // namespace
