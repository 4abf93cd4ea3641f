// Fixed-width native values (16-, 32- and 64-bit integers, doubles) read from and written to
// a value buffer, little-endian byte by byte whatever the host's order or alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace zeltim {

template <typename T>
T GetNativeValue(const uint8_t* Source) {
  static_assert(std::is_arithmetic_v<T>);
  using TBits = std::conditional_t<sizeof(T) == 8, uint64_t,
                                   std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
  TBits bits = 0;
  for (size_t i = sizeof(T); i-- > 0;) bits = TBits((bits << 8) | Source[i]);
  return std::bit_cast<T>(bits);
}

template <typename T>
void PutNativeValue(uint8_t* Target, T Value) {
  static_assert(std::is_arithmetic_v<T>);
  using TBits = std::conditional_t<sizeof(T) == 8, uint64_t,
                                   std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
  TBits bits = std::bit_cast<TBits>(Value);
  for (size_t i = 0; i < sizeof(T); ++i, bits = TBits(bits >> 8)) Target[i] = uint8_t(bits);
}

}  // namespace zeltim
