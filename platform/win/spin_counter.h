// Lock-free reader/writer counters shared between threads: 0 is free, n > 0 is held by n
// readers, -1 by one writer. Taking a hold makes a bounded number of attempts with a sleep
// between them; every change goes through one locked compare-exchange.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/os_sync.h"

namespace zplat {

// Stores NewValue in Target when Target equals Expected; returns what Target held before.
int32_t CompareExchangeInteger(int32_t& Target, int32_t NewValue, int32_t Expected);

// Take a hold in at most Tries attempts. An attempt that finds the counter held (by a writer
// for a read, by anyone for a write) sleeps WaitMs when Tries is more than 1; an attempt lost
// to another thread's change is spent and the next starts at once. Tries 0 fails at once.
bool SpinBeginRead(int32_t& Counter, uint32_t Tries, uint32_t WaitMs);
bool SpinBeginWrite(int32_t& Counter, uint32_t Tries, uint32_t WaitMs);
// Give a hold back; false when there was none of that kind to give.
bool SpinEndRead(int32_t& Counter);
bool SpinEndWrite(int32_t& Counter);

// The attempt loop of SpinBeginRead and SpinBeginWrite with the sleep passed in, so that the
// sleeps can be counted.
template <typename TSleep>
bool SpinBegin(int32_t& Counter, bool Write, uint32_t Tries, uint32_t WaitMs, TSleep&& Sleep) {
  std::atomic_ref<int32_t> counter(Counter);
  for (uint32_t attempt = 0; attempt < Tries; ++attempt) {
    const int32_t seen = counter.load();
    const bool free = Write ? seen == 0 : seen >= 0;
    if (free) {
      int32_t expected = seen;
      if (counter.compare_exchange_strong(expected, Write ? -1 : seen + 1)) return true;
    } else if (Tries > 1) {
      Sleep(WaitMs);
    }
  }
  return false;
}

}  // namespace zplat
