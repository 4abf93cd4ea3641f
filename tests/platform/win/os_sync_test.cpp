/*
 * Exercises the waitable event, the re-entrant section lock, tick arithmetic, the spin counter and
 * the resizable memory block. The spin functions work on a plain int32_t owned by the caller: a
 * positive value is the number of readers inside, -1 a writer, 0 free. Events and section locks
 * are checked against a second thread, with short sleeps giving that thread time to act. The calls
 * that close an event, dispose of a section or free a block are expected to leave the caller's
 * pointer null.
 */
#include "platform/win/os_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/memory_blocks.h"
#include "platform/win/spin_counter.h"

namespace zplat {
namespace {

TEST(SignalEvent, AutoResetAndTimedWaits) {
  TSignalEvent* event = CreateSignalEvent();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitSignalEvent(event, 0), WAIT_EVENT_TIMEOUT);  // created unsignalled
  EXPECT_TRUE(FireSignalEvent(event));
  EXPECT_EQ(WaitSignalEvent(event, 1000), WAIT_EVENT_SIGNALLED);
  EXPECT_EQ(WaitSignalEvent(event, 10), WAIT_EVENT_TIMEOUT);  // the signal was used up
  // A signal from another thread releases an unlimited wait.
  std::thread firer([event] {
    // The delay makes it likely that the main thread is already waiting. The outcome does not
    // depend on it, since the event keeps a signal until a wait uses it up.
    SleepMilliseconds(5);
    FireSignalEvent(event);
  });
  EXPECT_EQ(WaitSignalEvent(event, WAIT_EVENT_INFINITE), WAIT_EVENT_SIGNALLED);
  // The thread holds its own copy of the pointer, so it must have ended before the event is
  // closed.
  firer.join();
  CloseSignalEvent(event);
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(WaitSignalEvent(nullptr, 0), WAIT_EVENT_FAILED);
  EXPECT_FALSE(FireSignalEvent(nullptr));
}

TEST(SectionLock, ReentrantForItsThreadExclusiveForOthers) {
  TSectionLock* section = AllocateSectionLock();
  InitializeSectionLock(section);
  std::atomic<bool> entered = false;
  // Declared outside the guarded scopes because it can be joined only after both guards are gone:
  // joining while this thread holds the section would deadlock.
  std::thread other;
  {
    TSectionLockGuard outer(section);
    {
      TSectionLockGuard inner(section);  // the holder enters again without blocking
      other = std::thread([&] {
        TSectionLockGuard guard(section);
        entered = true;
      });
      // Gives a wrongly admitted thread time to set the flag; without the pause the check could
      // pass before that thread had even started.
      SleepMilliseconds(20);
      EXPECT_FALSE(entered);
    }
    SleepMilliseconds(20);
    EXPECT_FALSE(entered);  // still held once
  }
  other.join();
  EXPECT_TRUE(entered);
  DeleteSectionLock(section);
  DisposeSectionLock(section);
  EXPECT_EQ(section, nullptr);
}

TEST(TickCount, ElapsedTimeAcrossTheWrap) {
  // 4294967290 lies 6 ticks before the 32-bit counter returns to 0, and 5 more follow: 6 + 5 = 11.
  EXPECT_EQ(TicksBetween(4'294'967'290u, 5u), 11u);
  EXPECT_EQ(TicksBetween(100u, 250u), 150u);
  const uint32_t start = TickCountNow();
  SleepMilliseconds(2);
  EXPECT_GE(TicksBetween(start, TickCountNow()), 1u);
}

// Counts the sleeps of a spin instead of sleeping.
struct TSleepCounter {
  int Count = 0;
  uint32_t LastMs = 0;
  void operator()(uint32_t Ms) {
    ++Count;
    LastMs = Ms;
  }
};

TEST(SpinCounter, AttemptsAndSleeps) {
  int32_t counter = 2;  // two readers
  TSleepCounter sleeps;
  // The second argument asks for the writer's side, which two readers inside must refuse.
  EXPECT_FALSE(SpinBegin(counter, true, 1, 7, sleeps));
  EXPECT_EQ(sleeps.Count, 0);  // a single attempt never sleeps
  // With 3 attempts the expected number of sleeps is 3, not 2, so the last failed attempt is
  // followed by a sleep as well.
  EXPECT_FALSE(SpinBegin(counter, true, 3, 7, sleeps));
  EXPECT_EQ(sleeps.Count, 3);
  EXPECT_EQ(sleeps.LastMs, 7u);
  // Zero attempts fail outright and leave the readers' count alone.
  EXPECT_FALSE(SpinBegin(counter, true, 0, 7, sleeps));
  EXPECT_EQ(counter, 2);
  // Readers share; a writer needs the counter free.
  EXPECT_TRUE(SpinBeginRead(counter, 1, 0));
  EXPECT_EQ(counter, 3);
  // Three releases match the two readers set by hand at the start and the one let in above.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SpinEndRead(counter));
  // Releasing at 0 must be refused: a decrement would give -1, which stands for a writer.
  EXPECT_FALSE(SpinEndRead(counter));
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(SpinBeginWrite(counter, 1, 0));
  EXPECT_EQ(counter, -1);
  sleeps = {};
  EXPECT_FALSE(SpinBegin(counter, false, 2, 1, sleeps));  // readers wait for the writer
  EXPECT_EQ(sleeps.Count, 2);
  EXPECT_FALSE(SpinEndRead(counter));
  EXPECT_EQ(counter, -1);
  EXPECT_TRUE(SpinEndWrite(counter));
  EXPECT_EQ(counter, 0);
  EXPECT_FALSE(SpinEndWrite(counter));
  // Two readers set directly: a writer's release must not throw them out by resetting the counter.
  counter = 2;
  EXPECT_FALSE(SpinEndWrite(counter));
  EXPECT_EQ(counter, 2);
}

TEST(SpinCounter, CompareExchange) {
  int32_t target = 5;
  // The arguments are target, new value, expected value, and the result is the value found before
  // the call. It is 5 both times here, so a caller detects success by comparing the result with
  // the expected value.
  EXPECT_EQ(CompareExchangeInteger(target, 9, 4), 5);
  EXPECT_EQ(target, 5);
  EXPECT_EQ(CompareExchangeInteger(target, 9, 5), 5);
  EXPECT_EQ(target, 9);
}

TEST(SpinCounter, ReadersAndWritersFromManyThreads) {
  int32_t counter = 0;
  int64_t shared = 0;
  std::atomic<bool> broken = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Each thread writes on every fourth pass, 500 of 2000, so four threads add up to 2000.
        // The total is a plain integer, so writers that overlapped could lose increments and miss
        // that sum.
        if ((i + t) % 4 == 0) {
          ASSERT_TRUE(SpinBeginWrite(counter, UINT32_MAX, 0));
          ++shared;
          SpinEndWrite(counter);
        } else {
          ASSERT_TRUE(SpinBeginRead(counter, UINT32_MAX, 0));
          // A reader inside must see a count of at least 1. The load is atomic because other
          // readers may be changing the counter at the same moment.
          if (std::atomic_ref<int32_t>(counter).load() <= 0) broken = true;
          SpinEndRead(counter);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(shared, 2000);
}

TEST(MemoryBlocks, ResizeZeroedBlock) {
  void* block = nullptr;
  int32_t size = 0;
  ResizeZeroedBlock(100, block, size, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 100);
  auto* bytes = static_cast<unsigned char*>(block);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0);
  // A marker in the last byte of the old block, to show that growing keeps the whole content and
  // zeroes only what is added.
  bytes[99] = 7;
  ResizeZeroedBlock(50, block, size, false);
  EXPECT_EQ(size, 100);  // kept larger
  ResizeZeroedBlock(200, block, size, false);
  // Growing may move the block, so the old byte pointer must not be used after it.
  bytes = static_cast<unsigned char*>(block);
  EXPECT_EQ(size, 200);
  EXPECT_EQ(bytes[99], 7);
  for (int i = 100; i < 200; ++i) ASSERT_EQ(bytes[i], 0);
  // The last argument set to true makes the block shrink to the size asked for; with false the
  // same request above left it at 100.
  ResizeZeroedBlock(50, block, size, true);
  EXPECT_EQ(size, 50);
  // Size 0 releases the block even though shrinking is not asked for.
  ResizeZeroedBlock(0, block, size, false);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);

  char* typed = nullptr;
  int32_t typedSize = 0;
  ResizeZeroedBlock(8, typed, typedSize, false);
  ASSERT_NE(typed, nullptr);
  FreeMemAndNil(typed);
  EXPECT_EQ(typed, nullptr);
  FreeMemAndNil(typed);  // nothing to free
}

TEST(MemoryBlocks, RoundUpToMultiple) {
  EXPECT_EQ(RoundUpToMultiple(0, 8), 0);
  EXPECT_EQ(RoundUpToMultiple(1, 8), 8);
  EXPECT_EQ(RoundUpToMultiple(8, 8), 8);
  EXPECT_EQ(RoundUpToMultiple(9, 8), 16);
}

}  // namespace
}  // namespace zplat
