// The 8-byte header in front of each key buffer's record image: whether the buffer holds key
// values (byte 0) and how many leading key fields were given (a 32-bit little-endian count at
// byte 4). Read and written byte by byte, whatever the host's order.
#pragma once

#include <cstdint>

#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

// The six key buffers of a dataset by their place.
enum TKeyBufferIndex : int {
  kbLookup = 0,         // search keys
  kbRangeStart = 1,     // range start being set
  kbRangeEnd = 2,       // range end being set
  kbCurRangeStart = 3,  // range start as last applied to the cursor
  kbCurRangeEnd = 4,    // range end as last applied to the cursor
  kbSave = 5            // the edited buffer as it was before the edit
};

constexpr int KEY_BUFFER_MODIFIED_OFFSET = 0;
constexpr int KEY_BUFFER_FIELD_COUNT_OFFSET = 4;

inline bool KeyBufferModified(const uint8_t* Buffer) {
  return Buffer[KEY_BUFFER_MODIFIED_OFFSET] != 0;
}

inline void SetKeyBufferModified(uint8_t* Buffer, bool Value) {
  Buffer[KEY_BUFFER_MODIFIED_OFFSET] = Value ? 1 : 0;
}

inline int32_t KeyBufferFieldCount(const uint8_t* Buffer) {
  return GetNativeValue<int32_t>(Buffer + KEY_BUFFER_FIELD_COUNT_OFFSET);
}

inline void SetKeyBufferFieldCount(uint8_t* Buffer, int32_t Value) {
  PutNativeValue<int32_t>(Buffer + KEY_BUFFER_FIELD_COUNT_OFFSET, Value);
}

}  // namespace zeltim
