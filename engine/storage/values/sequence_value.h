// The step of the engine's 32-bit counters: record identifiers, automatic increments and
// update counters. They stay positive, starting again at 1 after the largest value.
#pragma once

#include <cstdint>
#include <limits>

namespace zeltim {

// Value + 1; 1 after 2147483647, and 1 after a (damaged) negative value.
inline int32_t NextSequenceValue(int32_t Value) {
  if (Value < 0 || Value == std::numeric_limits<int32_t>::max()) return 1;
  return Value + 1;
}

}  // namespace zeltim
