// The 12-byte slot in which a BLOB or long string value reaches a custom function: the
// value's length (32-bit) and the address of its bytes (64-bit), both little-endian.
#pragma once

#include <cstdint>

namespace zeltim {

constexpr int32_t PARAM_BLOB_SLOT_SIZE = 12;

void WriteParamBlobSlot(void* Slot, int32_t Length, const void* Data);
void ReadParamBlobSlot(const void* Slot, int32_t& Length, const uint8_t*& Data);

}  // namespace zeltim
