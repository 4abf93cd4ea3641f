// Bits of a 32-bit flag word, numbered 0 to 31; a higher bit number wraps around (mod 32).
#pragma once

#include <cstdint>

namespace zeltim {

inline bool IsFlagBitSet(int32_t Flags, uint8_t Bit) {
  return (static_cast<uint32_t>(Flags) >> (Bit % 32)) & 1u;
}

inline void ChangeFlagBit(int32_t& Flags, uint8_t Bit, bool Value) {
  const uint32_t mask = 1u << (Bit % 32);
  const uint32_t flags = static_cast<uint32_t>(Flags);
  Flags = static_cast<int32_t>(Value ? flags | mask : flags & ~mask);
}

}  // namespace zeltim
