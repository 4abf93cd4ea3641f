/*
 * Exercises an in-memory file through its numbered handles, and a sorted list of locked byte
 * ranges. Each handle carries its own position, while content, size and locks belong to the file.
 * A write of no bytes sets the size to the handle's position, so cutting and extending both take a
 * Seek and then an empty Write. The list tests use TFileLockList directly, with ranges taken whole
 * by Lock or as one range per byte by LockRun.
 */
#include "engine/storage/os/memory_file.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {
namespace {

class MemoryFileTest : public ::testing::Test {
 protected:
  // Declared before File, which is given its address: members are destroyed in reverse order, so
  // the engine outlives the file. GoogleTest builds a new fixture for each test, so handle numbers
  // start again at 1.
  TDataEngine Engine;
  TMemoryFile File{&Engine};
};

TEST_F(MemoryFileTest, HandleNumbersCountUpAndAreNeverReused) {
  EXPECT_EQ(File.Open(), 1);
  EXPECT_EQ(File.Open(), 2);
  File.Close(1);
  EXPECT_EQ(File.UseCount(), 1);
  EXPECT_EQ(File.Open(), 3);
  File.Close(7);  // not open: ignored
  EXPECT_EQ(File.UseCount(), 2);
}

TEST_F(MemoryFileTest, UseCountNeverWraps) {
  for (int i = 1; i <= 65535; ++i) ASSERT_EQ(File.Open(), i);
  // A refused open returns the negated error code in place of a handle and leaves the count as it
  // was.
  EXPECT_EQ(File.Open(), -ZELTIM_OSEMFILE);
  EXPECT_EQ(File.UseCount(), 65535);
}

TEST_F(MemoryFileTest, SeekFromEndAndCutWithAnEmptyWrite) {
  const int32_t h = File.CreateNew();
  const char data[] = "0123456789";
  ASSERT_EQ(File.Write(h, data, 10), 10);
  // Origin 2 counts from the end: 10 - 4 = 6. The empty write there drops bytes 6 to 9.
  EXPECT_EQ(File.Seek(h, -4, 2), 6);
  EXPECT_EQ(File.Write(h, nullptr, 0), 0);
  EXPECT_EQ(File.FileSize(), 6);
  File.Seek(h, 0, 0);
  char back[10] = {};
  EXPECT_EQ(File.Read(h, back, 10), 6);
  EXPECT_EQ(std::string(back, 6), "012345");
  // At the end and past it nothing comes and the position stays.
  EXPECT_EQ(File.Read(h, back, 10), 0);
  // Moving by 0 from origin 1, the current position, only reports where the handle stands.
  EXPECT_EQ(File.Seek(h, 0, 1), 6);
  EXPECT_EQ(File.Seek(h, 100, 0), 100);
  EXPECT_EQ(File.Read(h, back, 10), 0);
  EXPECT_EQ(File.Seek(h, 0, 1), 100);
  EXPECT_EQ(File.Seek(h, 5, 9), 100);  // unknown origin leaves the position
}

TEST_F(MemoryFileTest, WritePastTheEndLeavesZerosInTheGap) {
  const int32_t h = File.CreateNew();
  File.Seek(h, 100000, 0);
  const uint8_t one = 0xAB;
  ASSERT_EQ(File.Write(h, &one, 1), 1);
  EXPECT_EQ(File.FileSize(), 100001);
  EXPECT_EQ(File.FileBufferSize(), 2 * TMemoryFile::BLOCK_SIZE);
  // Filled with 0xFF so that a byte Read failed to deliver cannot pass for a zero of the gap.
  std::vector<uint8_t> back(100001, 0xFF);
  File.Seek(h, 0, 0);
  ASSERT_EQ(File.Read(h, back.data(), 100001), 100001);
  EXPECT_EQ(std::accumulate(back.begin(), back.end() - 1, 0), 0);
  EXPECT_EQ(back.back(), 0xAB);
}

TEST_F(MemoryFileTest, CutBytesReadAsZerosAfterTheFileGrowsAgain) {
  const int32_t h = File.CreateNew();
  std::vector<uint8_t> ones(70000, 1);
  ASSERT_EQ(File.Write(h, ones.data(), 70000), 70000);
  File.Seek(h, 10, 0);
  // Cuts the file to 10 bytes. The single byte written at 69999 then turns 10 to 69998 into a gap,
  // where the old ones must not reappear.
  File.Write(h, nullptr, 0);
  File.Seek(h, 69999, 0);
  ASSERT_EQ(File.Write(h, ones.data(), 1), 1);
  std::vector<uint8_t> back(70000, 0xFF);
  File.Seek(h, 0, 0);
  ASSERT_EQ(File.Read(h, back.data(), 70000), 70000);
  for (size_t i = 0; i < back.size(); ++i) {
    ASSERT_EQ(back[i], (i < 10 || i == 69999) ? 1 : 0) << i;
  }
}

TEST_F(MemoryFileTest, EmptyWriteBeyondTheEndExtendsWithZeros) {
  const int32_t h = File.CreateNew();
  File.Seek(h, 5, 0);
  EXPECT_EQ(File.Write(h, nullptr, 0), 0);
  EXPECT_EQ(File.FileSize(), 5);
  uint8_t back[5] = {9, 9, 9, 9, 9};
  File.Seek(h, 0, 0);
  EXPECT_EQ(File.Read(h, back, 5), 5);
  for (uint8_t b : back) EXPECT_EQ(b, 0);
}

TEST_F(MemoryFileTest, NegativePositionsAndClosedHandlesMoveNothing) {
  const int32_t h = File.CreateNew();
  const char data[] = "abc";
  File.Write(h, data, 3);
  // Seek accepts a target before the start, 3 - 10 = -7; it is the reads and writes from there
  // that do nothing. Even the empty write leaves the size at 3.
  EXPECT_EQ(File.Seek(h, -10, 1), -7);
  EXPECT_EQ(File.Write(h, data, 3), 0);
  EXPECT_EQ(File.Write(h, nullptr, 0), 0);
  char back[3];
  EXPECT_EQ(File.Read(h, back, 3), 0);
  EXPECT_EQ(File.FileSize(), 3);
  EXPECT_EQ(File.Write(h + 1, data, 3), 0);
  EXPECT_EQ(File.Read(h + 1, back, 3), 0);
  EXPECT_EQ(File.Seek(h + 1, 2, 0), 0);
  EXPECT_EQ(File.Write(h, data, -1), 0);
}

TEST_F(MemoryFileTest, HandlesKeepTheirOwnPositions) {
  const int32_t a = File.CreateNew();
  const int32_t b = File.Open();
  File.Write(a, "hello", 5);
  char back[5];
  EXPECT_EQ(File.Read(b, back, 5), 5);
  EXPECT_EQ(std::string(back, 5), "hello");
  EXPECT_EQ(File.Seek(a, 0, 1), 5);
  EXPECT_EQ(File.Seek(b, 0, 1), 5);
}

TEST_F(MemoryFileTest, CreateNewDropsTheContent) {
  const int32_t h = File.CreateNew();
  File.Write(h, "abc", 3);
  File.Close(h);
  EXPECT_GT(File.CreateNew(), 0);
  EXPECT_EQ(File.FileSize(), 0);
  EXPECT_EQ(File.FileBufferSize(), 0);
}

TEST_F(MemoryFileTest, ReadsAndWritesCrossBlockBoundaries) {
  const int32_t h = File.CreateNew();
  std::vector<uint8_t> data(3 * 65536 + 17);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // Starts 6 bytes short of a multiple of 65536, so the data splits into 6 bytes, three full spans
  // of 65536 and 11 bytes.
  File.Seek(h, 65530, 0);
  ASSERT_EQ(File.Write(h, data.data(), static_cast<int32_t>(data.size())),
            static_cast<int32_t>(data.size()));
  std::vector<uint8_t> back(data.size());
  File.Seek(h, 65530, 0);
  ASSERT_EQ(File.Read(h, back.data(), static_cast<int32_t>(back.size())),
            static_cast<int32_t>(back.size()));
  EXPECT_EQ(back, data);
}

TEST(FileLockList, RangesNeverOverlap) {
  TFileLockList list;
  ASSERT_TRUE(list.Lock(100, 10));  // bytes 100 to 109
  struct Case {
    int64_t Offset, Length;
    bool Locks;
  };
  // The pairs sit on either side of a limit: 95 with length 6 reaches byte 100 and is refused,
  // with length 5 it ends at 99 and fits. At INT64_MAX a length of 2 would run past the largest
  // offset.
  const Case cases[] = {
      {109, 1, false}, {100, 1, false}, {95, 6, false},        {105, 100, false},
      {90, 30, false}, {110, 1, true},  {95, 5, true},         {-5, 3, true},
      {0, 0, false},   {7, -1, false},  {INT64_MAX, 2, false}, {INT64_MAX, 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.Lock(c.Offset, c.Length), c.Locks) << c.Offset << "," << c.Length;
  }
  EXPECT_EQ(list.Count(), 5u);
  size_t index = 0;
  EXPECT_TRUE(list.FindLock(100, index));
  EXPECT_EQ(index, 2u);  // -5, 95, 100, 110, max
  // Byte 101 is locked but starts no range, so it is not found; index then gives the place where a
  // range starting there would go.
  EXPECT_FALSE(list.FindLock(101, index));
  EXPECT_EQ(index, 3u);
}

TEST(FileLockList, UnlockGoesByStartAlone) {
  TFileLockList list;
  ASSERT_TRUE(list.Lock(100, 10));
  // Byte 101 lies inside the range but is not its start. The length is not compared, so 99 frees
  // the ten bytes at 100.
  EXPECT_FALSE(list.Unlock(101, 1));
  EXPECT_TRUE(list.Unlock(100, 99));
  EXPECT_FALSE(list.Unlock(100, 10));
  EXPECT_TRUE(list.Lock(100, 10));
}

TEST(FileLockList, ARunGoesOnlyWhenItsRangesCoverItExactly) {
  TFileLockList list;
  for (int64_t offset = 10; offset < 20; ++offset) ASSERT_TRUE(list.Lock(offset, 1));
  ASSERT_TRUE(list.Lock(20, 4));  // bytes 20 to 23
  ASSERT_TRUE(list.Lock(30, 1));
  struct Case {
    int64_t Offset, Length;
  };
  // In turn: byte 9 is free, the run ends inside 20 to 23, bytes 24 to 29 are free, the length is
  // zero, nothing is locked at 40. A refused UnlockRun removes nothing, hence the count of 12
  // below.
  for (const Case& c : {Case{9, 3}, Case{10, 12}, Case{10, 21}, Case{15, 0}, Case{40, 1}}) {
    EXPECT_FALSE(list.CoversRun(c.Offset, c.Length)) << c.Offset << "," << c.Length;
    EXPECT_FALSE(list.UnlockRun(c.Offset, c.Length)) << c.Offset << "," << c.Length;
  }
  EXPECT_EQ(list.Count(), 12u);
  EXPECT_TRUE(list.UnlockRun(12, 12));
  EXPECT_EQ(list.Count(), 3u);  // 10, 11 and 30
  // Fills 12 to 29 with one range, so 10, 11, this range and 30 join up to cover 21 bytes without
  // a gap.
  EXPECT_TRUE(list.Lock(12, 18));
  EXPECT_TRUE(list.UnlockRun(10, 21));
  EXPECT_EQ(list.Count(), 0u);
}

TEST(FileLockList, ARunLockedAtOnceIsOneRangePerByte) {
  TFileLockList list;
  ASSERT_TRUE(list.Lock(25, 1));
  struct Case {
    int64_t Offset, Length;
  };
  for (const Case& c : {Case{20, 6}, Case{25, 3}, Case{24, 2}, Case{10, 0}}) {
    EXPECT_FALSE(list.LockRun(c.Offset, c.Length)) << c.Offset << "," << c.Length;
  }
  // A refused run leaves nothing behind, not even the free bytes 20 to 24 ahead of the locked 25.
  EXPECT_EQ(list.Count(), 1u);
  ASSERT_TRUE(list.LockRun(20, 5));  // bytes 20 to 24
  EXPECT_EQ(list.Count(), 6u);
  TFileLockEntry entry;
  ASSERT_TRUE(list.RangeAt(22, entry));
  EXPECT_EQ(entry.Length, 1);
  EXPECT_TRUE(list.Unlock(22, 1));
  EXPECT_FALSE(list.CoversRun(20, 6));
  // Takes 23 and 24 from the run together with the separately locked 25; how a range was locked
  // makes no difference here.
  EXPECT_TRUE(list.UnlockRun(23, 3));
  EXPECT_TRUE(list.UnlockRun(20, 2));
  EXPECT_EQ(list.Count(), 0u);
}

TEST(FileLockList, ManyLocksStaySorted) {
  TFileLockList list;
  // Added from the highest offset down, so each new range belongs in front of those already held.
  for (int64_t i = 9999; i >= 0; --i) ASSERT_TRUE(list.Lock(i * 2, 1));
  for (int64_t i = 0; i < 10000; ++i) ASSERT_FALSE(list.Lock(i * 2, 1));
  for (int64_t i = 0; i < 10000; ++i) {
    size_t index = 0;
    ASSERT_TRUE(list.FindLock(i * 2, index));
    ASSERT_EQ(index, static_cast<size_t>(i));
  }
}

TEST_F(MemoryFileTest, LocksBelongToTheFileNotToAHandle) {
  File.Open();
  File.Open();
  EXPECT_TRUE(File.Lock(100, 10));
  EXPECT_FALSE(File.Lock(109, 1));
  EXPECT_TRUE(File.Lock(95, 5));
  EXPECT_TRUE(File.Unlock(100, 99));
  EXPECT_EQ(File.LockCount(), 1u);
}

}  // namespace
}  // namespace zeltim
