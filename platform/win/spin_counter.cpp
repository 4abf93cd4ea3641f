#include "platform/win/spin_counter.h"

namespace zplat {

int32_t CompareExchangeInteger(int32_t& Target, int32_t NewValue, int32_t Expected) {
  std::atomic_ref<int32_t>(Target).compare_exchange_strong(Expected, NewValue);
  return Expected;  // on failure the exchange wrote the value it found there
}

bool SpinBeginRead(int32_t& Counter, uint32_t Tries, uint32_t WaitMs) {
  return SpinBegin(Counter, false, Tries, WaitMs, SleepMilliseconds);
}

bool SpinBeginWrite(int32_t& Counter, uint32_t Tries, uint32_t WaitMs) {
  return SpinBegin(Counter, true, Tries, WaitMs, SleepMilliseconds);
}

bool SpinEndRead(int32_t& Counter) {
  std::atomic_ref<int32_t> counter(Counter);
  for (uint32_t round = 0; round < UINT32_MAX; ++round) {
    int32_t seen = counter.load();
    if (seen <= 0) return false;
    if (counter.compare_exchange_strong(seen, seen - 1)) return true;
    SleepMilliseconds(0);
  }
  return false;
}

bool SpinEndWrite(int32_t& Counter) {
  std::atomic_ref<int32_t> counter(Counter);
  if (counter.load() != -1) return false;
  counter.store(0);  // only the writer can see -1, so no exchange is needed
  return true;
}

}  // namespace zplat
