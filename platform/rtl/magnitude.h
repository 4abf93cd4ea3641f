// The magnitude of a signed 64-bit integer as unsigned, defined for the smallest value too.
#pragma once

#include <cstdint>

namespace zplat {

inline uint64_t Magnitude(int64_t Value) {
  return Value < 0 ? 0 - uint64_t(Value) : uint64_t(Value);
}

}  // namespace zplat
