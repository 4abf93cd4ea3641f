// What the cursor counts and numbers: the visible record's number and its physical number,
// the search of the sorted filter-key list, and the BLOB blocks a value needs.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"

namespace zeltim {

int32_t TDataCursor::RecordNumber() const {
  if (RecordCount() <= 0 || FSequenceNumber <= 0) return 0;
  // Counts from 1 at FBeginSequenceNumber: a begin of 5 and a sequence of 7 give 3.
  return FSequenceNumber - FBeginSequenceNumber + 1;
}

int32_t TDataCursor::PhysicalRecordNumber() const {
  if (RecordCount() <= 0) return 0;
  if (IsPhysicalNavigation()) return FCurRecordNumber;
  // Key counters start at 1. Outside the page's keys the result is 0, for which
  // RefreshCurrentRecord loads an empty record.
  if (FCurrentPage == nullptr || FCurKeyCounter < 1 ||
      FCurKeyCounter > FCurrentPage->NumberOfKeys()) {
    return 0;
  }
  return FCurrentPage->GetRecordNumber(FCurKeyCounter);
}

// Binary search, so FFilterKeys must be in CompareKeys order. On a miss Position is the first
// greater key, or the list's size when there is none, which PositionOnKey must clamp before
// indexing.
bool TDataCursor::FindFilterKey(const uint8_t* Key, int32_t& Position) const {
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(FFilterKeys.size()) - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t order =
        CompareKeys(*this, FFilterKeys[static_cast<size_t>(middle)].data(), Key, FKeySize);
    if (order == 0) {
      Position = middle;
      return true;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  Position = low;
  return false;
}

int32_t TDataCursor::BlobBlocksNeeded(int32_t Size, int32_t Offset) {
  if (Size <= 0 || Offset >= Size) return 1;
  const int64_t block = BlobBlockBufferSize();
  if (block <= 0) return 1;
  const int64_t bytes = int64_t{Size} - (Offset > 0 ? Offset : 0);
  // Rounds up in 64 bits, so adding block - 1 cannot overflow: 800 bytes in blocks of 300 give
  // 1099 / 300 = 3.
  return static_cast<int32_t>((bytes + block - 1) / block);
}

}  // namespace zeltim
