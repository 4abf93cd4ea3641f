// Critical sections, auto-reset events, sleeping and the millisecond tick counter, with the
// behaviour of the Windows kernel objects the engine was written against.
#pragma once

#include <cstdint>

namespace zplat {

// A critical section record: re-entrant for the thread that holds it. The record is allocated
// zero-filled, initialised, used, deleted and freed as separate steps; TSectionLockGuard holds
// one entered for a scope.
struct TSectionLock;

TSectionLock* AllocateSectionLock();
void InitializeSectionLock(TSectionLock* Section);
void EnterSectionLock(TSectionLock* Section);
void LeaveSectionLock(TSectionLock* Section);
void DeleteSectionLock(TSectionLock* Section);
// Frees the record and clears the pointer.
void DisposeSectionLock(TSectionLock*& Section);

class TSectionLockGuard {
 public:
  explicit TSectionLockGuard(TSectionLock* Section) : FSection(Section) {
    EnterSectionLock(FSection);
  }
  ~TSectionLockGuard() { LeaveSectionLock(FSection); }
  TSectionLockGuard(const TSectionLockGuard&) = delete;
  TSectionLockGuard& operator=(const TSectionLockGuard&) = delete;

 private:
  TSectionLock* FSection;
};

// An unnamed auto-reset event, created unsignalled.
struct TSignalEvent;

// Results of WaitSignalEvent.
constexpr int32_t WAIT_EVENT_ABANDONED = 0;
constexpr int32_t WAIT_EVENT_SIGNALLED = 1;
constexpr int32_t WAIT_EVENT_TIMEOUT = 2;
constexpr int32_t WAIT_EVENT_FAILED = 3;
// A time-out of -1 waits without limit.
constexpr int32_t WAIT_EVENT_INFINITE = -1;

TSignalEvent* CreateSignalEvent();
// Signals the event: one waiter (or the next wait) is released and the signal is used up.
bool FireSignalEvent(TSignalEvent* Event);
// Waits for the event; a signal already set is taken at once. Other negative time-outs count
// as the unsigned 32-bit number of milliseconds, as the platform read them.
int32_t WaitSignalEvent(TSignalEvent* Event, int32_t TimeoutMs);
// Frees the event and clears the variable.
void CloseSignalEvent(TSignalEvent*& Event);

// Sleeps the given milliseconds; 0 gives the rest of the time slice to other threads.
void SleepMilliseconds(uint32_t Milliseconds);

// Milliseconds since an arbitrary start (the monotonic clock), wrapping at 2^32.
uint32_t TickCountNow();
// Elapsed milliseconds between two readings, right across one wrap of the counter.
constexpr uint32_t TicksBetween(uint32_t StartTicks, uint32_t EndTicks) {
  return EndTicks - StartTicks;
}

}  // namespace zplat
