#include "engine/storage/os/lock_ranges.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <vector>

#include "tests/support/byte_map_locks.h"

namespace zeltim {
namespace {

using test::TByteMapLocks;

// Random operations in a narrow window, so that runs are split, entered in the middle, ended
// inside and unlocked across one another and across whole ranges.
TEST(FileLockList, RunsAnswerAsOneRangePerByte) {
  constexpr int64_t LOW = -40;
  constexpr int64_t HIGH = 160;
  std::mt19937 random(20261213);
  auto pick = [&](int64_t From, int64_t To) {
    return std::uniform_int_distribution<int64_t>(From, To)(random);
  };
  TFileLockList list;
  TByteMapLocks model;
  // Half the time a length that the locks from Offset cover, so that unlocks across several
  // runs and ranges succeed as often as they fail; otherwise Length.
  auto CoveredLength = [&](int64_t Offset, int64_t Length) {
    const std::vector<int64_t> covered = model.CoveredLengths(Offset, 80);
    if (covered.empty() || pick(0, 1) == 0) return Length;
    return covered[static_cast<size_t>(pick(0, static_cast<int64_t>(covered.size()) - 1))];
  };
  for (int step = 0; step < 6000; ++step) {
    const int64_t offset = pick(LOW, HIGH);
    // Mostly short lengths; now and then none, a negative one or a long one.
    const int64_t length = pick(0, 9) == 0 ? pick(-2, 60) : pick(1, 12);
    SCOPED_TRACE(testing::Message() << "step " << step << ": " << offset << "," << length);
    const int64_t operation = pick(0, 9);
    switch (operation) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const bool run = operation != 3;
        errno = 0;
        const bool locked = run ? list.LockRun(offset, length) : list.Lock(offset, length);
        const int error = errno;
        const bool expected = length > 0 && model.Lock(offset, length, run);
        ASSERT_EQ(locked, expected);
        ASSERT_EQ(error, expected ? 0 : length < 1 ? EINVAL : EAGAIN);
        break;
      }
      case 4:
      case 5:
        ASSERT_EQ(list.Unlock(offset, 1), model.Unlock(offset));
        break;
      case 6:
      case 7: {
        const int64_t span = CoveredLength(offset, length);
        ASSERT_EQ(list.UnlockRun(offset, span), model.UnlockRun(offset, span));
        break;
      }
      case 8: {
        const int64_t span = CoveredLength(offset, length);
        ASSERT_EQ(list.CoversRun(offset, span), model.CoversRun(offset, span));
        break;
      }
      default:
        // Now and then start over, so that the list is seen nearly empty as well as full.
        if (pick(0, 60) == 0) {
          list.Clear();
          model.Clear();
        }
        break;
    }
    ASSERT_EQ(list.Count(), model.Count());
    if (step % 25 != 0) continue;
    for (int64_t at = LOW - 2; at <= HIGH + 14; ++at) {
      SCOPED_TRACE(at);
      size_t index = 0;
      size_t expectedIndex = 0;
      ASSERT_EQ(list.FindLock(at, index), model.FindLock(at, expectedIndex));
      ASSERT_EQ(index, expectedIndex);
      TFileLockEntry entry;
      int64_t length = 0;
      const bool held = list.RangeAt(at, entry);
      ASSERT_EQ(held, model.LengthAt(at, length));
      if (held) {
        ASSERT_EQ(entry.Start, at);
        ASSERT_EQ(entry.Length, length);
        ASSERT_EQ(entry.Finish, at + length - 1);
      }
    }
  }
}

// Runs at the far ends of the offsets: the counts and covers must not overflow.
TEST(FileLockList, RunsReachingTheLargestOffsets) {
  constexpr int64_t TOP = INT64_MAX;
  TFileLockList list;
  ASSERT_TRUE(list.LockRun(TOP - 9, 10));
  ASSERT_TRUE(list.LockRun(INT64_MIN, 5));
  EXPECT_EQ(list.Count(), 15u);
  EXPECT_FALSE(list.CoversRun(TOP - 9, 11));
  EXPECT_FALSE(list.UnlockRun(TOP - 9, TOP));
  EXPECT_TRUE(list.Unlock(TOP, 1));
  EXPECT_TRUE(list.UnlockRun(TOP - 5, 5));
  size_t index = 0;
  EXPECT_TRUE(list.FindLock(TOP - 7, index));
  EXPECT_EQ(index, 7u);  // 5 bytes from the lowest offset, then TOP - 9 and TOP - 8
  EXPECT_TRUE(list.UnlockRun(INT64_MIN + 1, 3));
  EXPECT_EQ(list.Count(), 6u);
  // A run over half the offsets is one range yet counts each byte.
  list.Clear();
  ASSERT_TRUE(list.LockRun(0, TOP));
  EXPECT_EQ(list.Count(), static_cast<size_t>(TOP));
  EXPECT_TRUE(list.Unlock(TOP / 2, 1));
  EXPECT_FALSE(list.CoversRun(0, TOP));
  EXPECT_TRUE(list.UnlockRun(TOP / 2 + 1, TOP / 2));
  EXPECT_EQ(list.Count(), static_cast<size_t>(TOP / 2));
}

}  // namespace
}  // namespace zeltim
