// Filling a cached-updates copy from its cursor and writing the copy's changes back: both
// through table streams, a copy stream (mode 1) one way and a changes stream (mode 2) the
// other.
#include <cstdint>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_stream_format.h"

namespace zeltim {

namespace {

// Marks the copy as a cached-updates cursor again and refreshes it, however the fill ends.
class TCacheFillScope {
 public:
  explicit TCacheFillScope(TDataCursor& Copy) : FCopy(Copy) { Copy.SetCachedUpdates(false); }
  ~TCacheFillScope() {
    FCopy.SetCachedUpdates(true);
    try {
      FCopy.ForceRefresh();
    } catch (...) {
      // The fill's own failure is the one to report; the next move refreshes again.
    }
  }
  TCacheFillScope(const TCacheFillScope&) = delete;
  TCacheFillScope& operator=(const TCacheFillScope&) = delete;

 private:
  TDataCursor& FCopy;
};

}  // namespace

void TDataCursor::PopulateCachedUpdates() {
  if (FCacheDataCursor == nullptr) return;
  TDataCursor& copy = *FCacheDataCursor;
  TCacheFillScope fill(copy);
  // The fields the copy shows: a hidden field of this cursor has no place there.
  std::vector<uint16_t> positions;
  for (uint16_t pos = 1; pos <= FFieldCount; ++pos) {
    if (copy.FieldExists(FFieldDefinitions[pos - 1].FieldName)) positions.push_back(pos);
  }
  std::vector<uint8_t> stream;
  int32_t size = 0;
  SaveFieldsToStream(stream, size, STREAM_MODE_COPY, positions);
  copy.EmptyTable();
  copy.LoadFromStream(stream.data(), size, STREAM_MODE_COPY, false, false);
  copy.SetLastAutoIncID(LastAutoIncID());
}

void TDataCursor::ApplyCachedUpdatesToCursor(TDataCursor& DestCursor, bool SendErrors) {
  if (!FCachedUpdates) return;
  std::vector<uint8_t> stream;
  int32_t size = 0;
  SaveToStream(stream, size, STREAM_MODE_CHANGES, false);
  DestCursor.LoadFromStream(stream.data(), size, STREAM_MODE_CHANGES, false, SendErrors);
}

}  // namespace zeltim
