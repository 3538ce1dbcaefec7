// The raw file calls where what stands at a name may be hostile: a new file
// is created only where nothing stands, and reading opens only regular
// files, without waiting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "test_support.h"

namespace {

enum class Planted { file, link_to_file, dangling_link, directory, fifo };

// Puts `what` at `path`; a link points to `target`.
void plant(Planted what, const std::string& path, const std::string& target) {
  switch (what) {
  case Planted::file:
    test::write_file(path, "someone's\n");
    break;
  case Planted::link_to_file:
    test::write_file(target, "someone's\n");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    break;
  case Planted::dangling_link:
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    break;
  case Planted::directory:
    test::make_directory(path);
    break;
  case Planted::fifo:
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    break;
  }
}

constexpr Planted every_kind[] = {Planted::file, Planted::link_to_file,
                                  Planted::dangling_link, Planted::directory,
                                  Planted::fifo};

TEST(FileAccess, TemporaryFileIsNeverMadeOverWhatStandsThere) {
  for (Planted what : every_kind) {
    SCOPED_TRACE(static_cast<int>(what));
    test::TempDir dir;
    std::string path = dir.file("dictorn.ndx.0123456789abcdef.tmp");
    std::string target = dir.file("target");
    plant(what, path, target);
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    // In a child: the call arms the removal on interruption.
    test::RunResult run = test::run_in_child([&] {
      int handle = file_create_temporary(path.c_str(), 0644);
      _exit(handle < 0 ? 0 : 1);
    });
    EXPECT_EQ(run.status, 0) << "created over what stood there";
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (what == Planted::file || what == Planted::link_to_file) {
      EXPECT_EQ(test::read_file(what == Planted::file ? path : target),
                "someone's\n");
    }
    EXPECT_EQ(test::path_exists(target), what == Planted::link_to_file);
  }

  test::TempDir dir;
  std::string path = dir.file("dictorn.ndx.0123456789abcdef.tmp");
  test::RunResult run = test::run_in_child([&] {
    int handle = file_create_temporary(path.c_str(), 0644);
    _exit(handle > 2 && file_write(handle, "new", 3) && file_close(handle) ? 0
                                                                           : 1);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::read_file(path), "new");
}

TEST(FileAccess, OnlyRegularFilesOpenForReading) {
  for (Planted what : every_kind) {
    SCOPED_TRACE(static_cast<int>(what));
    test::TempDir dir;
    std::string path = dir.file("dictorn.txt");
    plant(what, path, dir.file("target"));
    int expected = what == Planted::dangling_link ? -1 : file_not_regular;
    // A FIFO without a writer would hold a blocking open forever: the alarm
    // of run_in_child ends such a child.
    test::RunResult run = test::run_in_child([&] {
      int handle = file_open_read(path.c_str());
      if (what == Planted::file || what == Planted::link_to_file) {
        _exit(handle > 2 ? 0 : 1);
      }
      _exit(handle == expected ? 0 : 1);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.signal, 0);
  }
}

TEST(FileAccess, UnpredictableBitsDiffer) {
  uint64_t first = unpredictable_bits();
  uint64_t second = unpredictable_bits();
  EXPECT_NE(first, second);
}

// A modification time goes onto a file and comes back to the nanosecond,
// through the look that opens a file and through a look at an open one.
TEST(FileAccess, ModificationTimeIsSetAndToldToTheNanosecond) {
  test::TempDir dir;
  std::string path = dir.file("f");
  test::write_file(path, "12345");
  const int64_t chosen = int64_t{1600000000} * 1000000000 + 987654321;
  int handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(file_set_modified_time(handle, chosen));
  FileFacts facts;
  ASSERT_TRUE(file_facts(handle, facts));
  EXPECT_EQ(facts.size, 5);
  EXPECT_EQ(facts.modified_time, chosen);
  close(handle);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 987654321);
  int64_t size = 0;
  int64_t modified = 0;
  handle = file_open_read(path.c_str(), &size, &modified);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(modified, chosen);
  file_close(handle);
  // Before 1970 too: the nanoseconds stay positive in the system's form.
  handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(file_set_modified_time(handle, -1500000000));
  ASSERT_TRUE(file_facts(handle, facts));
  EXPECT_EQ(facts.modified_time, -1500000000);
  close(handle);
}

// A directory that refuses new files says so, apart from other failures.
TEST(FileAccess, RefusedTemporaryFileIsToldApart) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as another user, which needs root";
  }
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string refused = dir.file("t.tmp");
  std::string missing = dir.file("no-such-directory/t.tmp");
  test::RunResult run = test::run_in_child([&] {
    if (setgid(test::unprivileged_id) != 0 ||
        setuid(test::unprivileged_id) != 0) {
      _exit(2);
    }
    _exit(file_create_temporary(refused.c_str(), 0644) == file_refused &&
                  file_create_temporary(missing.c_str(), 0644) == -1 &&
                  temporary_file_handle() == -1
              ? 0
              : 1);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(test::path_exists(refused));
}

}  // namespace
