// The pool of freed buffer memory: a block goes back out only for its own size, the kept bytes
// stay within the limit, and threads allocating and freeing at once never share a block.
#include "engine/storage/cache/buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace zeltim {
namespace {

constexpr int64_t kRoomy = int64_t{1} << 30;

TEST(BufferPoolTest, FreedBlockGoesBackOutOnlyForItsOwnSize) {
  struct TCase {
    size_t Freed;
    size_t Asked;
    bool Reused;
  };
  const TCase cases[] = {
      {100, 100, true},  {4096, 4096, true},  {1, 1, true},        {100, 101, false},
      {101, 100, false}, {4096, 4080, false}, {4080, 4096, false}, {0, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Freed << " freed, " << c.Asked << " asked");
    TBufferPool pool(kRoomy);
    void* freed = pool.Allocate(c.Freed);
    pool.Release(freed);
    void* asked = pool.Allocate(c.Asked);
    EXPECT_EQ(asked == freed, c.Reused);
    // The whole of the asked size is the caller's to write.
    std::memset(asked, 0x5a, c.Asked);
    pool.Release(asked);
  }
}

TEST(BufferPoolTest, KeptBytesStayWithinTheLimit) {
  constexpr size_t kBlock = 1000;
  TBufferPool pool(0);
  // Measures what one kept block counts for, its size record with it.
  pool.SetLimit(kRoomy);
  pool.Release(pool.Allocate(kBlock));
  const int64_t perBlock = pool.KeptBytes();
  ASSERT_GE(perBlock, int64_t{kBlock});
  pool.Clear();
  EXPECT_EQ(pool.KeptBytes(), 0);

  pool.SetLimit(perBlock * 3 + perBlock / 2);
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(pool.Allocate(kBlock));
  for (void* block : blocks) pool.Release(block);
  EXPECT_EQ(pool.KeptBytes(), perBlock * 3);

  // The kept ones come back out; the rest were new memory.
  blocks.clear();
  for (int i = 0; i < 3; ++i) blocks.push_back(pool.Allocate(kBlock));
  EXPECT_EQ(pool.KeptBytes(), 0);
  for (void* block : blocks) pool.Release(block);
  EXPECT_EQ(pool.KeptBytes(), perBlock * 3);

  // A block of another size takes the room of kept ones, as many as it needs.
  const int64_t perLarger = perBlock + kBlock;
  void* larger = pool.Allocate(2 * kBlock);
  pool.Release(larger);
  EXPECT_EQ(pool.KeptBytes(), perBlock + perLarger);
  void* held = pool.Allocate(2 * kBlock);
  EXPECT_EQ(held, larger);
  // Its own size's are spared: a second one of it does not fit and goes back to the allocator.
  void* more = pool.Allocate(2 * kBlock);
  pool.Release(held);
  EXPECT_EQ(pool.KeptBytes(), perBlock + perLarger);
  pool.Release(more);
  EXPECT_EQ(pool.KeptBytes(), perLarger);
  pool.Clear();
  blocks.clear();
  for (int i = 0; i < 3; ++i) blocks.push_back(pool.Allocate(kBlock));
  for (void* block : blocks) pool.Release(block);
  EXPECT_EQ(pool.KeptBytes(), perBlock * 3);

  // A lower limit gives back what lies above it at once, and none is kept under a zero one.
  pool.SetLimit(perBlock);
  EXPECT_EQ(pool.KeptBytes(), perBlock);
  pool.SetLimit(0);
  EXPECT_EQ(pool.KeptBytes(), 0);
  pool.Release(pool.Allocate(kBlock));
  EXPECT_EQ(pool.KeptBytes(), 0);
}

TEST(BufferPoolTest, ThreadsAllocatingAndFreedingAtOnceNeverShareABlock) {
  // A limit that some of the freed blocks pass, so both ways back are taken.
  TBufferPool pool(64 * 1024);
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  const size_t sizes[] = {48, 200, 1024, 4096};
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<uint32_t>(t + 1));
      struct THeld {
        uint8_t* Bytes;
        size_t Size;
      };
      std::vector<THeld> held;
      for (int round = 0; round < kRounds; ++round) {
        if (held.size() < 16 && (held.empty() || random() % 2 == 0)) {
          const size_t size = sizes[random() % 4];
          auto* bytes = static_cast<uint8_t*>(pool.Allocate(size));
          // The thread's own mark throughout: another thread given the same block overwrites it.
          std::memset(bytes, t + 1, size);
          held.push_back({bytes, size});
        } else {
          const size_t at = random() % held.size();
          for (size_t i = 0; i < held[at].Size; ++i) {
            if (held[at].Bytes[i] != t + 1) ++faults[t];
          }
          pool.Release(held[at].Bytes);
          held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      for (const THeld& h : held) pool.Release(h.Bytes);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
  EXPECT_GT(pool.KeptBytes(), 0);
  EXPECT_LE(pool.KeptBytes(), 64 * 1024);
}

}  // namespace
}  // namespace zeltim
