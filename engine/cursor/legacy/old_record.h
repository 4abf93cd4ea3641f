// The records of the older table formats converted into current record images: the record
// header kept, AUTOINC values given their flag byte, BLOB byte offsets turned into block
// numbers with signatures, scaled DECIMAL numbers written as BCD.
#pragma once

#include <cstdint>
#include <span>

#include "engine/cursor/legacy/old_field_definition.h"

namespace zeltim {

// The bytes of an old record's header that stay: status, next free record and record ID.
constexpr uint16_t OLD_RECORD_HEADER_SIZE = 9;
// Where the first BLOB block of a BLOB file starts.
constexpr int64_t OLD_BLOB_FIRST_BLOCK_AT = 512;

// The block a version 0 to 4 byte offset into the BLOB file stands for: blocks of BlockSize
// bytes counted from 1 after the 512-byte header. 0 stays 0; an offset before the first block
// or off a block boundary points at no block and becomes 0 too.
int32_t OldBlobOffsetToBlock(int64_t Offset, int32_t BlockSize);

struct TOldRecordLayout {
  uint8_t Version = 0;
  // Every field with its old offset and its new definition (DataSize and Offset set).
  std::span<const TOldFieldDefinition> Fields;
  uint16_t BlobFieldCount = 0;
  int32_t OldBlobBlockSize = 0;
  uint16_t NewRecordLength = 0;
};

// Old record RecordNumber (from 1) into New (NewRecordLength bytes, zeroed here), the record
// hash left zero. The old fields lie inside Old, as the caller checked against the
// definitions. Raises the platform's conversion error for a DECIMAL value outside the
// currency range.
void ConvertOldRecord(const TOldRecordLayout& Layout, const uint8_t* Old, int32_t RecordNumber,
                      uint8_t* New);

}  // namespace zeltim
