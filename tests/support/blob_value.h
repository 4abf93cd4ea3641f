// Reads the whole value of a BLOB field of a record, the way every test that checks a stored
// memo or picture reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"

namespace zeltim::test {

// The value of BLOB field Field of Record, as many bytes as the read returned. It is read from
// a copy of the record, so the handle the read opens and frees again never changes the
// caller's buffer.
inline std::string BlobValueOf(TDataCursor& Cursor, uint16_t Field, const uint8_t* Record) {
  std::vector<uint8_t> copy(Record, Record + Cursor.RecordSize());
  TBlobValues blobs(Cursor);
  int32_t size = 0;
  blobs.OpenBlob(Field, copy.data(), BLOB_OPEN_READ, false, false, size);
  std::string value(static_cast<size_t>(std::max(size, 0)), '\0');
  int32_t read = 0;
  if (size > 0) blobs.GetBlob(Field, copy.data(), 0, value.data(), size, read, false);
  blobs.FreeBlob(Field, copy.data(), false, false);
  value.resize(static_cast<size_t>(std::max(read, 0)));
  return value;
}

}  // namespace zeltim::test
