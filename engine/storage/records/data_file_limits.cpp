/*
 * Tests the sizes a data file's header and definitions state and returns a verdict, changing
 * nothing. The header's limits come first, since they bound the field count and record length that
 * the check of the definitions then relies on.
 */
#include "engine/storage/records/data_file_limits.h"

#include "engine/storage/records/data_header.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

bool ValidBlobBlockSize(int32_t BlockSize) {
  return BlockSize >= MIN_BLOB_BLOCK_SIZE && BlockSize <= MAX_BLOB_BLOCK_SIZE && BlockSize % 8 == 0;
}

bool HeaderLimitsAreSound(const TDataHeader& Header) {
  // A NextEndingRecord of 1 means no records yet; 0 would make the data file's block count,
  // NextEndingRecord - 1, negative.
  return Header.FieldCount <= MAX_FIELD_COUNT && Header.BlobFieldCount <= MAX_BLOB_FIELD_COUNT &&
         Header.RecordLength % 8 == 0 && Header.RecordLength >= RECORD_HEADER_SIZE &&
         Header.RecordLength <= MAX_RECORD_LENGTH && Header.NextEndingRecord >= 1 &&
         Header.IndexPageSize >= MIN_INDEX_PAGE_SIZE &&
         Header.IndexPageSize <= MAX_INDEX_PAGE_SIZE && ValidBlobBlockSize(Header.BlobBlockSize);
}

bool FieldLayoutIsSound(const TDataHeader& Header,
                        std::span<const TFieldDefinition* const> Definitions) {
  uint32_t used = RECORD_HEADER_SIZE;
  // The BLOB field count decides whether the table opens its BLOB file, so it must be the
  // count the definitions hold, as writing them makes it.
  uint32_t blobFields = 0;
  for (const TFieldDefinition* field : Definitions) {
    if (field->DataType == dtBlob) ++blobFields;
    if (field->DataSize != FieldDataSize(field->DataType, field->SubType, field->Length))
      return false;
    // The added 1 is the field's flag byte: 4 bytes of data at offset 25 end at 30.
    const uint32_t end = uint32_t{field->Offset} + field->DataSize + 1;
    if (field->Offset < RECORD_HEADER_SIZE || end > Header.RecordLength) return false;
    used += uint32_t{field->DataSize} + 1;
  }
  // Fields that fit singly may not fit together: in a 32-byte record, two 4-byte fields both at
  // offset 25 end at 30, yet used reaches 35.
  return used <= Header.RecordLength && blobFields == Header.BlobFieldCount;
}

}  // namespace zeltim
