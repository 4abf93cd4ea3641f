#include "engine/storage/os/thread_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zeltim {
namespace {

using namespace std::chrono_literals;

// Counts handler calls and lets the test thread wait for them.
class TFireCount {
 public:
  // Notifies under the lock, so a waiter that returns may free this at once.
  void Add() {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FCount;
    FChanged.notify_all();
  }
  bool WaitFor(int N) {
    std::unique_lock<std::mutex> Guard(FLock);
    return FChanged.wait_for(Guard, 20s, [&] { return FCount >= N; });
  }
  int Count() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FCount;
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FCount = 0;
};

TEST(ThreadTimer, NewTimerIsIdleWithDefaults) {
  TThreadTimer Timer;
  EXPECT_EQ(Timer.Interval(), 1000u);
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_FALSE(Timer.OnTimer());
  EXPECT_EQ(Timer.Thread(), nullptr);
}

TEST(ThreadTimer, ThreadRunsOnlyWhenEnabledWithIntervalAndHandler) {
  TThreadTimer Timer;
  Timer.SetEnabled(true);
  EXPECT_EQ(Timer.Thread(), nullptr) << "no handler yet";
  Timer.SetOnTimer([](TThreadTimer*) {});
  EXPECT_NE(Timer.Thread(), nullptr);
  Timer.SetInterval(0);
  EXPECT_EQ(Timer.Thread(), nullptr);
  Timer.SetInterval(50);
  EXPECT_NE(Timer.Thread(), nullptr);
  Timer.SetOnTimer(nullptr);
  EXPECT_EQ(Timer.Thread(), nullptr);
  Timer.SetOnTimer([](TThreadTimer*) {});
  Timer.SetEnabled(false);
  EXPECT_EQ(Timer.Thread(), nullptr);
}

TEST(ThreadTimer, FiresRepeatedlyWithTheTimerAsSenderAndNeverAfterDisabling) {
  TThreadTimer Timer;
  TFireCount Fired;
  TThreadTimer* SeenSender = nullptr;
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TThreadTimer* Sender) {
    SeenSender = Sender;
    Fired.Add();
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(Fired.WaitFor(3));
  Timer.SetEnabled(false);
  // Disabling waited for the thread, so the count is final and the sender write is visible.
  int Final = Fired.Count();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Fired.Count(), Final);
  EXPECT_EQ(SeenSender, &Timer);
}

TEST(ThreadTimer, FreeingWaitsForARunningHandler) {
  TFireCount Entered;
  std::atomic<bool> Finished{false};
  auto Timer = std::make_unique<TThreadTimer>();
  Timer->SetInterval(1);
  Timer->SetOnTimer([&](TThreadTimer* Sender) {
    Entered.Add();
    std::this_thread::sleep_for(30ms);
    // Reaches the timer after the owner has started to free it.
    if (Sender->Interval() == 1) Finished = true;
  });
  Timer->SetEnabled(true);
  ASSERT_TRUE(Entered.WaitFor(1));
  Timer.reset();
  EXPECT_TRUE(Finished);
}

TEST(ThreadTimer, HandlerMayDisableOrFreeItsOwnTimer) {
  TFireCount Fired;
  TThreadTimer Timer;
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TThreadTimer* Sender) {
    Sender->SetEnabled(false);
    Fired.Add();
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(Fired.WaitFor(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Fired.Count(), 1);
  EXPECT_EQ(Timer.Thread(), nullptr);

  TFireCount Freed;
  auto* Owned = new TThreadTimer;
  Owned->SetInterval(1);
  Owned->SetOnTimer([&](TThreadTimer* Sender) {
    delete Sender;
    Freed.Add();
  });
  Owned->SetEnabled(true);
  ASSERT_TRUE(Freed.WaitFor(1));
  // Lets the abandoned thread finish freeing itself before the program's leak check.
  std::this_thread::sleep_for(20ms);
}

}  // namespace
}  // namespace zeltim
