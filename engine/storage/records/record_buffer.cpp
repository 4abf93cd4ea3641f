/*
 * Gives a cached record typed access to its image by passing the buffer to the layout functions,
 * which know the offsets, and adds the dirty flag those functions cannot set.
 */
#include "engine/storage/records/record_buffer.h"

#include "engine/storage/records/record_layout.h"

namespace zeltim {

uint8_t TRecord::Status() const { return GetRecordStatus(Buffer()); }
void TRecord::SetStatus(uint8_t Value) {
  SetRecordStatus(Buffer(), Value);
  SetIsDirty(true);
}

int32_t TRecord::NextFreeNumber() const { return GetNextFreeNumber(Buffer()); }
void TRecord::SetNextFreeNumber(int32_t Value) {
  // The namespace must be named, since the member of the same name hides the free function.
  zeltim::SetNextFreeNumber(Buffer(), Value);
  SetIsDirty(true);
}

int32_t TRecord::OriginalNumber() const { return GetOriginalNumber(Buffer()); }
// Leaves the dirty flag as it was, although it writes the same bytes as SetNextFreeNumber.
void TRecord::SetOriginalNumber(int32_t Value) { zeltim::SetOriginalNumber(Buffer(), Value); }

int32_t TRecord::ID() const { return GetRecordID(Buffer()); }
void TRecord::SetID(int32_t Value) {
  SetRecordID(Buffer(), Value);
  SetIsDirty(true);
}

TMD5Digest TRecord::Hash() const { return GetRecordHash(Buffer()); }
void TRecord::SetHash(const TMD5Digest& Value) {
  SetRecordHash(Buffer(), Value);
  SetIsDirty(true);
}

}  // namespace zeltim
