// The record hash by which a cursor sees that another writer changed a record: the digest
// of the stored record's fields, where BLOB references and hidden fields never count unless
// the plain digest of the whole stored record is the same thing.
#include <algorithm>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

TMD5Digest TDataCursor::CalcRecordHash(const uint8_t* RecordBuffer) {
  const uint16_t stored = FIsOpen ? FDataTable->RecordSize() : 0;
  if (stored <= RECORD_HEADER_SIZE) return DigestOfBuffer(nullptr, 0);
  if (FDataTable->BlobFieldCount() == 0 && !FResultSet) {
    return DigestOfBuffer(RecordBuffer + RECORD_HEADER_SIZE, stored - RECORD_HEADER_SIZE);
  }
  uint8_t* copy = FHashRecord->Buffer();
  std::fill_n(copy, stored, uint8_t{0});
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr || field->DataType == dtBlob || field->Hidden) continue;
    // Definitions are checked against the record length when the table is read.
    std::memcpy(copy + field->Offset, RecordBuffer + field->Offset, size_t{field->DataSize} + 1);
  }
  return DigestOfBuffer(copy + RECORD_HEADER_SIZE, stored - RECORD_HEADER_SIZE);
}

bool TDataCursor::SameRecordHash(const uint8_t* A, const uint8_t* B) {
  const uint16_t stored = FIsOpen ? FDataTable->RecordSize() : 0;
  if (stored <= RECORD_HEADER_SIZE) return true;
  if (FDataTable->BlobFieldCount() == 0 && !FResultSet) {
    return std::memcmp(A + RECORD_HEADER_SIZE, B + RECORD_HEADER_SIZE,
                       stored - RECORD_HEADER_SIZE) == 0;
  }
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr || field->DataType == dtBlob || field->Hidden) continue;
    if (std::memcmp(A + field->Offset, B + field->Offset, size_t{field->DataSize} + 1) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace zeltim
