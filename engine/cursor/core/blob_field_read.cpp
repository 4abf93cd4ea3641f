// Reading a record's BLOB field whole through its cursor.
#include "engine/cursor/core/blob_field_read.h"

#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"

namespace zeltim {

// The open reports the value's size, which sizes the buffer for a single read from offset 0, and
// the handle is given back on either way out.
std::vector<uint8_t> ReadBlobValue(TDataCursor& Cursor, uint16_t Field, uint8_t* Record,
                                   bool Physical, bool SystemBlob) {
  TBlobValues blobs(Cursor);
  int32_t size = 0;
  blobs.OpenBlob(Field, Record, BLOB_OPEN_READ, Physical, SystemBlob, size);
  std::vector<uint8_t> value(static_cast<size_t>(std::max(size, 0)));
  try {
    int32_t read = 0;
    if (size > 0) blobs.GetBlob(Field, Record, 0, value.data(), size, read, Physical);
    // Cut to what the read delivered: 60 of 100 expected bytes return 60, and a size of 0 skips
    // the read.
    value.resize(static_cast<size_t>(std::max(read, 0)));
  } catch (...) {
    blobs.FreeBlob(Field, Record, Physical, SystemBlob);
    throw;
  }
  blobs.FreeBlob(Field, Record, Physical, SystemBlob);
  return value;
}

}  // namespace zeltim
