#include "run/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "run/state.h"
#include "test_support.h"

namespace {

using test::capture_stdout;

// What goes out is what was put, in order, however the pieces fall against
// the buffer's end: pieces that fit, a text that straddles the end, one
// longer than the whole buffer, characters and formatted text.
TEST(Output, WritesEveryPieceInOrder) {
  const struct {
    const char* name;
    std::string (*put)();
  } cases[] = {
      {"pieces",
       [] {
         put_text("Content-type: text/html\n\n");
         put_bytes("quote\0!", 6);
         put_char('\n');
         return std::string("Content-type: text/html\n\nquote\0\n", 32);
       }},
      {"a text across the buffer's end",
       [] {
         std::string full(output_buffer_size - 3, 'a');
         put_bytes(full.data(), full.size());
         put_text("0123456789");
         put_char('!');
         return full + "0123456789!";
       }},
      {"a text longer than the buffer",
       [] {
         std::string big(output_buffer_size + 5, 'b');
         put_char('<');
         put_bytes(big.data(), big.size());
         put_char('>');
         return "<" + big + ">";
       }},
      {"formatted, across the buffer's end",
       [] {
         std::string full(output_buffer_size - 4, 'c');
         put_bytes(full.data(), full.size());
         put_format("\nre-building index file %s\n", "/srv/q/dictorn.ndx");
         put_format("%d", 42);
         return full + "\nre-building index file /srv/q/dictorn.ndx\n42";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CleanState clean;
    std::string want;
    std::string written = capture_stdout([&] {
      want = c.put();
      EXPECT_TRUE(put_flush());
    });
    EXPECT_EQ(written.size(), want.size());
    EXPECT_TRUE(written == want);
  }
}

// Nothing goes out before the run ends or flushes: a page leaves in one
// write, after the last piece.
TEST(Output, GathersUntilFlushed) {
  test::CleanState clean;
  off_t before_flush = -1;
  std::string written = capture_stdout([&] {
    put_text("Content-type: text/html\n\n<HTML>");
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) == 0) {
      before_flush = output.st_size;
    }
  });
  EXPECT_EQ(before_flush, 0);
  EXPECT_EQ(written, "Content-type: text/html\n\n<HTML>");
}

// Standard output that refuses the bytes (closed, or a file opened for
// reading only) is told by put_flush, once; later output is judged anew.
TEST(Output, FlushTellsARefusedWrite) {
  test::CleanState clean;
  int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  ASSERT_EQ(dup2(read_only, STDOUT_FILENO), STDOUT_FILENO);
  put_text("lost");
  bool first = put_flush();
  bool nothing_more = put_flush();
  ASSERT_EQ(dup2(saved, STDOUT_FILENO), STDOUT_FILENO);
  close(saved);
  close(read_only);
  EXPECT_FALSE(first);
  EXPECT_TRUE(nothing_more);
}

}  // namespace
