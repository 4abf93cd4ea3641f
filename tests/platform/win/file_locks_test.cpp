#include "platform/win/file_locks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <vector>

#include "tests/support/byte_map_locks.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::RunInChildProcess;
using zeltim::test::TByteMapLocks;
using zeltim::test::TChildProcess;
using zeltim::test::TTempDir;

constexpr int64_t TOP = 0x7FFFFFFFFFFFFFFF;

class FileLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(FPath, std::ios::binary) << "x";
    FFirst = FileOpen(FPath, false, false);
    FSecond = FileOpen(FPath, true, false);
    ASSERT_GT(FFirst, 0);
    ASSERT_GT(FSecond, 0);
  }
  void TearDown() override {
    FileClose(FFirst);
    FileClose(FSecond);
  }
  // Whether another process can lock the range, tried on its own handle.
  bool LockableElsewhere(int64_t Offset, int64_t Length) {
    return RunInChildProcess([&] {
             const TOSHandle h = FileOpen(FPath, false, false);
             return h > 0 && FileLockRegion(h, Offset, Length) ? 1 : 0;
           }) == 1;
  }

  TTempDir FDir;
  std::string FPath = FDir.File("locks.dat");
  TOSHandle FFirst = INVALID_OS_HANDLE;
  TOSHandle FSecond = INVALID_OS_HANDLE;
};

TEST_F(FileLocks, RangesConflictBetweenHandlesAndProcesses) {
  // Far beyond the end of the file, at the offsets the lock protocol uses.
  const int64_t record = TOP - 1;
  ASSERT_TRUE(FileLockRegion(FFirst, record, 1));
  EXPECT_FALSE(FileLockRegion(FSecond, record, 1));
  EXPECT_FALSE(LockableElsewhere(record, 1));
  // A read-only handle takes locks too.
  EXPECT_TRUE(FileLockRegion(FSecond, record - 1, 1));
  EXPECT_FALSE(LockableElsewhere(record - 10, 10));
  EXPECT_TRUE(LockableElsewhere(record - 10, 9));

  EXPECT_TRUE(FileUnlockRegion(FFirst, record, 1));
  EXPECT_TRUE(FileLockRegion(FSecond, record, 1));
  EXPECT_TRUE(FileUnlockRegion(FSecond, record, 1));
  EXPECT_TRUE(LockableElsewhere(record, 1));

  // Closing a handle frees its ranges.
  FileClose(FSecond);
  FSecond = INVALID_OS_HANDLE;
  EXPECT_TRUE(LockableElsewhere(record - 1, 1));
}

TEST_F(FileLocks, SharedRangesLetOnlyOtherSharedRangesIn) {
  ASSERT_TRUE(FileLockRegionShared(FFirst, 40, 1));
  // Another process shares it but cannot hold it exclusively, nor this handle's neighbour.
  EXPECT_EQ(RunInChildProcess([&] {
              const TOSHandle h = FileOpen(FPath, true, false);
              return h > 0 && FileLockRegionShared(h, 40, 1) ? 1 : 0;
            }),
            1);
  EXPECT_FALSE(LockableElsewhere(40, 1));
  EXPECT_FALSE(FileLockRegion(FSecond, 40, 1));
  EXPECT_TRUE(FileLockRegionShared(FSecond, 40, 1));
  EXPECT_TRUE(FileUnlockRegion(FFirst, 40, 1));
  EXPECT_TRUE(FileUnlockRegion(FSecond, 40, 1));
  EXPECT_TRUE(LockableElsewhere(40, 1));
  // An exclusive range keeps a shared one out.
  ASSERT_TRUE(FileLockRegion(FFirst, 40, 1));
  EXPECT_FALSE(FileLockRegionShared(FSecond, 40, 1));
}

TEST_F(FileLocks, OverlapThroughTheSameHandleIsRefused) {
  ASSERT_TRUE(FileLockRegion(FFirst, 100, 10));  // bytes 100 to 109
  EXPECT_FALSE(FileLockRegion(FFirst, 109, 1));
  EXPECT_FALSE(FileLockRegion(FFirst, 100, 1));
  EXPECT_FALSE(FileLockRegion(FFirst, 90, 20));
  EXPECT_TRUE(FileLockRegion(FFirst, 95, 5));  // bytes 95 to 99
  EXPECT_TRUE(FileLockRegion(FFirst, 110, 1));
  // Unlocking needs the same offset and length; the other ranges stay locked.
  EXPECT_FALSE(FileUnlockRegion(FFirst, 101, 1));
  EXPECT_EQ(errno, ENOLCK);
  EXPECT_FALSE(FileUnlockRegion(FFirst, 100, 9));
  EXPECT_TRUE(FileUnlockRegion(FFirst, 100, 10));
  EXPECT_FALSE(FileUnlockRegion(FFirst, 100, 10));
  EXPECT_TRUE(LockableElsewhere(100, 10));
  EXPECT_FALSE(LockableElsewhere(95, 1));
  EXPECT_FALSE(LockableElsewhere(110, 1));
}

TEST_F(FileLocks, ARunOfNeighbouringRangesUnlocksInOneCall) {
  // Bytes 200 to 209 in one-byte ranges, and 210 to 214 as one range.
  for (int64_t offset = 200; offset < 210; ++offset) ASSERT_TRUE(FileLockRegion(FFirst, offset, 1));
  ASSERT_TRUE(FileLockRegion(FFirst, 210, 5));
  ASSERT_TRUE(FileLockRegion(FSecond, 215, 1));
  struct Case {
    int64_t Offset, Length;
  };
  // Each refused: a start inside no range, an end inside a range, a run past the last range of
  // this handle (into the other handle's), and no range at all.
  for (const Case& c : {Case{199, 5}, Case{200, 12}, Case{205, 11}, Case{300, 2}}) {
    EXPECT_FALSE(FileUnlockRun(FFirst, c.Offset, c.Length)) << c.Offset << "," << c.Length;
    EXPECT_EQ(errno, ENOLCK);
  }
  EXPECT_FALSE(LockableElsewhere(200, 1));
  EXPECT_FALSE(LockableElsewhere(214, 1));
  EXPECT_FALSE(FileUnlockRun(FSecond, 200, 10));

  EXPECT_TRUE(FileUnlockRun(FFirst, 203, 12));
  EXPECT_TRUE(LockableElsewhere(203, 12));
  EXPECT_FALSE(LockableElsewhere(202, 1));
  EXPECT_FALSE(LockableElsewhere(215, 1));
  EXPECT_FALSE(FileUnlockRegion(FFirst, 210, 5));
  EXPECT_TRUE(FileUnlockRun(FFirst, 200, 3));
  EXPECT_TRUE(LockableElsewhere(200, 15));
}

TEST_F(FileLocks, ARunLockedInOneCallUnlocksByteByByteOrWhole) {
  ASSERT_TRUE(FileLockRegion(FFirst, 305, 1));
  // Any byte of the run held already, by this handle or another, refuses the whole run.
  EXPECT_FALSE(FileLockRun(FFirst, 300, 6));
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_TRUE(FileLockRegion(FSecond, 299, 1));
  EXPECT_FALSE(FileLockRun(FFirst, 299, 3));
  EXPECT_TRUE(LockableElsewhere(300, 5));
  EXPECT_FALSE(FileLockRun(FFirst, TOP - 2, 3));
  EXPECT_EQ(errno, EINVAL);

  ASSERT_TRUE(FileLockRun(FFirst, 300, 5));  // bytes 300 to 304
  EXPECT_FALSE(FileLockRegion(FSecond, 302, 1));
  EXPECT_FALSE(LockableElsewhere(300, 1));
  EXPECT_FALSE(LockableElsewhere(304, 1));
  // Each byte is a range of its own: one goes alone, the rest (with 305) in one run.
  EXPECT_FALSE(FileUnlockRegion(FFirst, 300, 5));
  EXPECT_TRUE(FileUnlockRegion(FFirst, 302, 1));
  EXPECT_TRUE(LockableElsewhere(302, 1));
  EXPECT_FALSE(LockableElsewhere(301, 1));
  EXPECT_FALSE(LockableElsewhere(303, 1));
  EXPECT_FALSE(FileUnlockRun(FFirst, 300, 6));
  EXPECT_TRUE(FileUnlockRun(FFirst, 303, 3));
  EXPECT_TRUE(FileUnlockRun(FFirst, 300, 2));
  EXPECT_TRUE(LockableElsewhere(300, 6));
}

// Random locks, runs and unlocks through one handle against the plain reference; after each,
// the other handle finds exactly the bytes the reference holds locked by the system, so a
// byte unlocked inside a run is released alone.
TEST_F(FileLocks, RunsAnswerAsOneRangePerByte) {
  constexpr int64_t HIGH = 64;
  std::mt19937 random(1213);
  auto pick = [&](int64_t From, int64_t To) {
    return std::uniform_int_distribution<int64_t>(From, To)(random);
  };
  TByteMapLocks model;
  for (int step = 0; step < 1500; ++step) {
    const int64_t offset = pick(-1, HIGH);
    const int64_t length = pick(0, 9) == 0 ? pick(-1, 30) : pick(1, 8);
    SCOPED_TRACE(testing::Message() << "step " << step << ": " << offset << "," << length);
    errno = 0;
    bool done = false;
    int expectedError = 0;
    switch (pick(0, 5)) {
      case 0:
      case 1: {
        const bool run = pick(0, 2) != 0;
        done = run ? FileLockRun(FFirst, offset, length) : FileLockRegion(FFirst, offset, length);
        const bool valid = offset >= 0 && length > 0;
        ASSERT_EQ(done, valid && model.Lock(offset, length, run));
        expectedError = done ? 0 : valid ? EAGAIN : EINVAL;
        break;
      }
      case 2:
      case 3: {
        // Mostly one byte, else the length of the range held there, else any length.
        int64_t held = 1;
        const int64_t unlocked = pick(0, 3) == 0 && model.LengthAt(offset, held) ? held
                                 : pick(0, 5) == 0                               ? length
                                                                                 : 1;
        done = FileUnlockRegion(FFirst, offset, unlocked);
        ASSERT_EQ(done, model.LengthAt(offset, held) && held == unlocked && model.Unlock(offset));
        expectedError = done ? 0 : ENOLCK;
        break;
      }
      default: {
        // Half the time a length the reference covers, so that runs go back across each other.
        const std::vector<int64_t> covered = model.CoveredLengths(offset, 40);
        const int64_t span =
            covered.empty() || pick(0, 1) == 0
                ? length
                : covered[static_cast<size_t>(pick(0, static_cast<int64_t>(covered.size()) - 1))];
        done = FileUnlockRun(FFirst, offset, span);
        const bool valid = offset >= 0 && span > 0;
        ASSERT_EQ(done, valid && model.UnlockRun(offset, span));
        expectedError = done ? 0 : valid ? ENOLCK : EINVAL;
        break;
      }
    }
    ASSERT_EQ(errno, expectedError);
    for (int64_t at = 0; at <= HIGH + 30; ++at) {
      const bool free = FileLockRegion(FSecond, at, 1);
      ASSERT_EQ(free, !model.Holds(at)) << at;
      if (free) {
        ASSERT_TRUE(FileUnlockRegion(FSecond, at, 1)) << at;
      }
    }
  }
}

TEST_F(FileLocks, UnlockingARangeHeldByAnotherHandleFails) {
  ASSERT_TRUE(FileLockRegion(FFirst, 0, 4));
  EXPECT_FALSE(FileUnlockRegion(FSecond, 0, 4));
  EXPECT_FALSE(LockableElsewhere(0, 4));
  TChildProcess holder([&] {
    const TOSHandle h = FileOpen(FPath, false, false);
    return h > 0 && FileLockRegion(h, 50, 1) ? 1 : 0;
  });
  ASSERT_EQ(holder.Result(), 1);
  EXPECT_FALSE(FileUnlockRegion(FFirst, 50, 1));
  EXPECT_FALSE(FileLockRegion(FFirst, 50, 1));
  holder.Release();
  EXPECT_TRUE(FileLockRegion(FFirst, 50, 1));
}

TEST_F(FileLocks, RangesMustStayBelowTheShareModeByte) {
  EXPECT_FALSE(FileLockRegion(FFirst, TOP, 1));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(FileLockRegion(FFirst, TOP - 1, 2));
  EXPECT_FALSE(FileLockRegion(FFirst, 0, 0));
  EXPECT_FALSE(FileLockRegion(FFirst, -1, 1));
  EXPECT_FALSE(FileLockRegion(FFirst, 1, TOP));
  EXPECT_TRUE(FileLockRegion(FFirst, 0, TOP));
  // The file's share mode is untouched: an exclusive opening still fails, a shared one works.
  EXPECT_EQ(FileOpen(FPath, true, true), INVALID_OS_HANDLE);
  const TOSHandle h = FileOpen(FPath, true, false);
  EXPECT_GT(h, 0);
  FileClose(h);
  EXPECT_FALSE(FileLockRegion(INVALID_OS_HANDLE, 0, 1));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace zplat
