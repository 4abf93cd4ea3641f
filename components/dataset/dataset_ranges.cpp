// Key ranges of an engine dataset: the range buffers edited or filled from values, the range
// put on the cursor only when it differs from the one last applied, and the range dropped.
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

using namespace zplat;

void TZELTIMDataSet::SetRangeStart() { BeginKeyEdit(kbRangeStart, true); }
void TZELTIMDataSet::EditRangeStart() { BeginKeyEdit(kbRangeStart, false); }
void TZELTIMDataSet::SetRangeEnd() { BeginKeyEdit(kbRangeEnd, true); }
void TZELTIMDataSet::EditRangeEnd() { BeginKeyEdit(kbRangeEnd, false); }

bool TZELTIMDataSet::Ranged() const { return FHandle != nullptr && FHandle->RangeInEffect(); }

bool TZELTIMDataSet::ApplyKeyRange() {
  if (FHandle == nullptr) return false;
  const size_t size = size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE;
  const uint8_t* start = KeyBuffer(kbRangeStart);
  const uint8_t* end = KeyBuffer(kbRangeEnd);
  if (std::memcmp(start, KeyBuffer(kbCurRangeStart), size) == 0 &&
      std::memcmp(end, KeyBuffer(kbCurRangeEnd), size) == 0)
    return false;
  // A side without key values is open: the cursor takes the lowest or highest key for it.
  TKeyBuffer startKey{};
  TKeyBuffer endKey{};
  const bool hasStart = KeyBufferModified(start);
  const bool hasEnd = KeyBufferModified(end);
  if (hasStart) FHandle->GetKeyValues(start + KEY_BUFFER_INFO_SIZE, startKey.data());
  if (hasEnd) FHandle->GetKeyValues(end + KEY_BUFFER_INFO_SIZE, endKey.data());
  FHandle->SetRange(true, hasStart ? startKey.data() : nullptr, uint8_t(KeyBufferFieldCount(start)),
                    hasEnd ? endKey.data() : nullptr, uint8_t(KeyBufferFieldCount(end)));
  std::memcpy(KeyBuffer(kbCurRangeStart), start, size);
  std::memcpy(KeyBuffer(kbCurRangeEnd), end, size);
  return true;
}

void TZELTIMDataSet::ApplyRange() {
  CheckBrowseMode();
  if (ApplyKeyRange()) First();
}

void TZELTIMDataSet::SetRange(const std::vector<TVariant>& StartValues,
                              const std::vector<TVariant>& EndValues) {
  CheckBrowseMode();
  FillKeyFields(kbRangeStart, StartValues);
  FillKeyFields(kbRangeEnd, EndValues);
  ApplyRange();
}

bool TZELTIMDataSet::DropKeyRange() {
  if (FHandle == nullptr) return false;
  const bool hadRange = FHandle->RangeInEffect();
  if (hadRange) FHandle->ResetRange();
  // Forgotten even when the cursor had no range left: the engine's index operations drop it
  // themselves, and range buffers still equal to the last applied ones would keep the same
  // range from being applied again.
  if (KeyBuffer(kbRangeStart) != nullptr) {
    for (TKeyBufferIndex index : {kbRangeStart, kbRangeEnd, kbCurRangeStart, kbCurRangeEnd})
      ClearKeyBuffer(KeyBuffer(index));
  }
  return hadRange;
}

void TZELTIMDataSet::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (DropKeyRange()) Resync(0);
}

}  // namespace zeltim
