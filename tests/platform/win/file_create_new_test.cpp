#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/win/os_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::RunInChildProcess;
using zeltim::test::TTempDir;

TEST(FileCreateNew, CreatesOnlyAMissingFileAndHoldsItAlone) {
  TTempDir dir;
  const std::string path = dir.File("list.lck");
  const TOSHandle h = FileCreateNew(path);
  ASSERT_GT(h, 0);
  ASSERT_EQ(FileWrite(h, "abc", 3), 3);
  // Held exclusively: another process can neither open nor create it.
  EXPECT_NE(RunInChildProcess([&] { return FileOpen(path, true, false) > 0 ? 0 : errno; }), 0);
  EXPECT_TRUE(FileClose(h));

  // Existing, in any letter case: refused without touching the content.
  EXPECT_EQ(FileCreateNew(path), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(FileCreateNew(dir.File("LIST.LCK")), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EEXIST);
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "abc");
}

// An unnamed creation is found by nobody until it is published, and publishing never takes a
// name that came meanwhile: the file then stays unnamed and goes with its handle.
TEST(FileCreateNew, AnUnnamedFileGetsItsNameOnlyWhenPublished) {
  TTempDir dir;
  const std::string path = dir.File("table.dat");
  const TOSHandle h = FileCreateUnnamed(path);
  ASSERT_GT(h, 0);
  ASSERT_EQ(FileWrite(h, "made", 4), 4);
  EXPECT_EQ(FileOpen(path, true, false), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(FilePublish(h, path));
  EXPECT_TRUE(FilePublish(h, path));  // named already: nothing to do
  EXPECT_TRUE(FileClose(h));
  EXPECT_EQ(FileCreateUnnamed(dir.File("TABLE.DAT")), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EEXIST);

  const std::string late = dir.File("late.dat");
  const TOSHandle loser = FileCreateUnnamed(late);
  ASSERT_GT(loser, 0);
  ASSERT_EQ(FileWrite(loser, "mine", 4), 4);
  const TOSHandle winner = FileCreateNew(late);
  ASSERT_GT(winner, 0);
  ASSERT_EQ(FileWrite(winner, "theirs", 6), 6);
  EXPECT_TRUE(FileClose(winner));
  EXPECT_FALSE(FilePublish(loser, late));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(FileClose(loser));
  for (const auto& [name, content] : {std::pair{path, "made"}, std::pair{late, "theirs"}}) {
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              content);
  }
}

// Another process's program opening a table while this one makes it: the opening either is
// refused or finds the file its creator wrote and let go, never the file still empty; and the
// creation never fails for it. Both creating calls are raced against a shared opener.
TEST(FileCreateNew, AnOpeningRacingTheCreationNeverFindsTheFileEmptyNorSpoilsIt) {
  TTempDir dir;
  const std::string path = dir.File("gelen.dat");
  for (TOSHandle (*create)(std::string_view) : {&FileCreateNew, &FileCreate}) {
    SCOPED_TRACE(create == &FileCreateNew ? "FileCreateNew" : "FileCreate");
    std::atomic<bool> done{false};
    std::atomic<int> emptyFound{0};
    // The opener spins on the name: every opening it wins must see the finished content.
    std::thread opener([&] {
      char byte = 0;
      while (!done.load()) {
        const TOSHandle h = FileOpen(path, true, false);
        if (h == INVALID_OS_HANDLE) continue;
        if (FileRead(h, &byte, 1) != 1) ++emptyFound;
        FileClose(h);
      }
    });
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
      const TOSHandle h = create(path);
      if (h == INVALID_OS_HANDLE) {
        ++refused;
      } else {
        FileWrite(h, "x", 1);
        FileClose(h);
      }
      // The opener may hold the file a moment: deleting waits for it to let go.
      while (!FileDelete(path) && errno != ENOENT) {
      }
    }
    done = true;
    opener.join();
    EXPECT_EQ(emptyFound.load(), 0);
    EXPECT_EQ(refused, 0);
  }
}

}  // namespace
}  // namespace zplat
