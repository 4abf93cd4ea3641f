// The form in which a node's value reaches a custom function, and the BLOB slot of that form.
#include <cstring>

#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/param_blob_slot.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {
constexpr uint8_t STRING_TYPE = 1;
constexpr uint8_t BLOB_TYPE = 3;
constexpr uint8_t MEMO_SUBTYPE = 22;
}  // namespace

void WriteParamBlobSlot(void* Slot, int32_t Length, const void* Data) {
  auto* bytes = static_cast<uint8_t*>(Slot);
  PutNativeValue<int32_t>(bytes, Length);
  // The whole address: a 32-bit slot would cut a 64-bit pointer.
  PutNativeValue<uint64_t>(bytes + 4, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Data)));
}

void ReadParamBlobSlot(const void* Slot, int32_t& Length, const uint8_t*& Data) {
  const auto* bytes = static_cast<const uint8_t*>(Slot);
  Length = GetNativeValue<int32_t>(bytes);
  Data =
      reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(GetNativeValue<uint64_t>(bytes + 4)));
}

bool TExpToken::IsParamBlob() const {
  return (FDataType == STRING_TYPE && FDataSize - 1 > MAX_PARAM_STRING_LENGTH) ||
         FDataType == BLOB_TYPE;
}

uint8_t TExpToken::ParamDataType() const { return IsParamBlob() ? BLOB_TYPE : FDataType; }

uint8_t TExpToken::ParamSubType() const {
  return IsParamBlob() && FDataType == STRING_TYPE ? MEMO_SUBTYPE : FSubType;
}

int32_t TExpToken::ParamDataSize() const {
  return IsParamBlob() ? PARAM_BLOB_SLOT_SIZE : FDataSize;
}

void TExpToken::CopyParamValue(void* Destination) const {
  if (IsParamBlob()) {
    // A memo's DataSize counts a terminating zero that is no part of the value; a long
    // string keeps its zero in the length, as custom functions have always received it.
    const int32_t length = FSubType == MEMO_SUBTYPE ? FDataSize - 1 : FDataSize;
    WriteParamBlobSlot(Destination, length, FValue);
  } else if (FDataSize > 0) {
    std::memcpy(Destination, FValue, static_cast<size_t>(FDataSize));
  }
}

}  // namespace zeltim
