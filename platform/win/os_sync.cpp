/*
 * Builds re-entrant locks, auto-reset events, sleeping and a tick counter on the standard
 * threading library and the monotonic clock. A section lock's memory and the mutex inside it have
 * separate lifetimes, so the calls must run in the order allocate, initialise, enter and leave,
 * delete, dispose. An event pairs a flag with a condition variable: a signal fired while nobody
 * waits stays in the flag until a wait consumes it.
 */
#include "platform/win/os_sync.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace zplat {

struct TSectionLock {
  // Raw bytes, so that allocating does not construct the mutex; Mutex() is valid only between
  // initialisation and deletion.
  alignas(std::recursive_mutex) unsigned char Storage[sizeof(std::recursive_mutex)];
  std::recursive_mutex& Mutex() {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(Storage));
  }
};

TSectionLock* AllocateSectionLock() {
  static_assert(alignof(TSectionLock) <= alignof(std::max_align_t));
  void* block = std::calloc(1, sizeof(TSectionLock));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<TSectionLock*>(block);
}

void InitializeSectionLock(TSectionLock* Section) { new (Section->Storage) std::recursive_mutex(); }

void EnterSectionLock(TSectionLock* Section) { Section->Mutex().lock(); }

void LeaveSectionLock(TSectionLock* Section) { Section->Mutex().unlock(); }

void DeleteSectionLock(TSectionLock* Section) {
  using std::recursive_mutex;
  Section->Mutex().~recursive_mutex();
}

void DisposeSectionLock(TSectionLock*& Section) {
  std::free(Section);
  Section = nullptr;
}

struct TSignalEvent {
  std::mutex Mutex;
  std::condition_variable Signal;
  bool Signalled = false;
};

TSignalEvent* CreateSignalEvent() { return new TSignalEvent(); }

bool FireSignalEvent(TSignalEvent* Event) {
  if (Event == nullptr) return false;
  {
    std::lock_guard guard(Event->Mutex);
    // Firing twice before a wait leaves one flag set, so only one wait is released.
    Event->Signalled = true;
  }
  Event->Signal.notify_one();
  return true;
}

int32_t WaitSignalEvent(TSignalEvent* Event, int32_t TimeoutMs) {
  if (Event == nullptr) return WAIT_EVENT_FAILED;
  std::unique_lock guard(Event->Mutex);
  auto signalled = [Event] { return Event->Signalled; };
  if (TimeoutMs == WAIT_EVENT_INFINITE) {
    Event->Signal.wait(guard, signalled);
  } else {
    // Read as unsigned, -2 becomes 4,294,967,294 ms, about 49.7 days.
    const auto timeout = std::chrono::milliseconds(static_cast<uint32_t>(TimeoutMs));
    if (!Event->Signal.wait_for(guard, timeout, signalled)) return WAIT_EVENT_TIMEOUT;
  }
  Event->Signalled = false;  // auto-reset: the wait uses the signal up
  return WAIT_EVENT_SIGNALLED;
}

void CloseSignalEvent(TSignalEvent*& Event) {
  delete Event;
  Event = nullptr;
}

void SleepMilliseconds(uint32_t Milliseconds) {
  if (Milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
  }
}

uint32_t TickCountNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
  // Keeps the low 32 bits: 4,294,967,301 ms reads as 5.
  return static_cast<uint32_t>(ms);
}

}  // namespace zplat
