// Fixed-width values in a field's native form, read from and written to a record buffer
// little-endian byte by byte, whatever the host's order or the buffer's alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace zplat {

template <typename T>
T GetNative(const uint8_t* Source) {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) >= 2);
  using TBits = std::conditional_t<sizeof(T) == 8, uint64_t,
                                   std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
  TBits bits = 0;
  for (size_t i = sizeof(T); i-- > 0;) bits = TBits((bits << 8) | Source[i]);
  return std::bit_cast<T>(bits);
}

template <typename T>
void PutNative(uint8_t* Target, T Value) {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) >= 2);
  using TBits = std::conditional_t<sizeof(T) == 8, uint64_t,
                                   std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
  TBits bits = std::bit_cast<TBits>(Value);
  for (size_t i = 0; i < sizeof(T); ++i, bits = TBits(bits >> 8)) Target[i] = uint8_t(bits);
}

}  // namespace zplat
