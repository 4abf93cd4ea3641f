// The entry the sorted filter key list keeps for one record: the record's key in the cursor's
// current order, held in the bytes that order's keys take rather than in a buffer of the
// largest key size, so that building the list of many records allocates little.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/cache/cursor_key_path.h"

namespace zeltim {

inline std::vector<uint8_t> FilterKeyEntry(TDataCursor& Cursor, const uint8_t* RecordBuffer) {
  TKeyBuffer key{};
  Cursor.GetKeyValues(RecordBuffer, key.data());
  // Keys of an order are compared within its key size, which includes the record ID tail
  // of a non-unique index; the tail's room is kept for a unique one too. Full-text keys
  // carry their own lengths and keep the whole buffer.
  const size_t size =
      Cursor.FIndexPos == TEXT_INDEX_POS
          ? key.size()
          : std::min(key.size(), size_t{Cursor.FKeySize} + size_t{KEY_RECORD_ID_SIZE});
  return std::vector<uint8_t>(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace zeltim
