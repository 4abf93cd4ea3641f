// Length-prefixed 8-bit strings of fixed capacity inside file images (headers and
// definitions): one length byte, then the characters, then zeros up to the capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeltim {

// Writes Capacity + 1 bytes at Target; a longer text is cut to Capacity characters.
inline void PutShortString(uint8_t* Target, size_t Capacity, std::string_view Text) {
  const size_t length = Text.size() < Capacity ? Text.size() : Capacity;
  Target[0] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < Capacity; ++i)
    Target[i + 1] = i < length ? static_cast<uint8_t>(Text[i]) : 0;
}

// Reads the text of Capacity + 1 bytes at Source. The length byte comes from a file and is
// untrusted: it is clamped to Capacity so nothing past the slot is read.
inline std::string GetShortString(const uint8_t* Source, size_t Capacity) {
  const size_t length = Source[0] < Capacity ? Source[0] : Capacity;
  return std::string(reinterpret_cast<const char*>(Source + 1), length);
}

}  // namespace zeltim
