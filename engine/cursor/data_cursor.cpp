// The cursor operations that can stand alone before the layers below the cursor are complete;
// the rest come with the layers they work on.
#include "engine/cursor/data_cursor.h"

namespace zeltim {

namespace {

int32_t DecodeInt32(const uint8_t* Bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(Bytes[0]) | static_cast<uint32_t>(Bytes[1]) << 8 |
      static_cast<uint32_t>(Bytes[2]) << 16 | static_cast<uint32_t>(Bytes[3]) << 24);
}

}  // namespace

int32_t TDataCursor::GetRecordNo(const uint8_t* RecordBuffer) {
  return DecodeInt32(RecordBuffer + RECORD_NUMBER_OFFSET);
}

int32_t TDataCursor::GetRecordID(const uint8_t* RecordBuffer) {
  return DecodeInt32(RecordBuffer + RECORD_ID_OFFSET);
}

}  // namespace zeltim
