// The record hash by which a cursor sees that another writer changed a record: the digest of
// the stored record's bytes after its header, where in a table with BLOB fields (and in a
// result set) the BLOB references and hidden fields count as zeros. Every other byte counts,
// those of no field included, so that damage there is seen.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Whether the hash of the open table counts its BLOB and hidden fields as zeros: in a table
// with BLOB fields and in a result set.
bool HashZeroesFields(const TDataTable& Table, bool ResultSet) {
  return Table.BlobFieldCount() > 0 || ResultSet;
}

bool ZeroedInHash(const TFieldDefinition* Field) {
  return Field != nullptr && (Field->DataType == dtBlob || Field->Hidden);
}

}  // namespace

TMD5Digest TDataCursor::CalcRecordHash(const uint8_t* RecordBuffer) {
  const uint16_t stored = FIsOpen ? FDataTable->RecordSize() : 0;
  if (stored <= RECORD_HEADER_SIZE) return DigestOfBuffer(nullptr, 0);
  if (!HashZeroesFields(*FDataTable, FResultSet)) {
    return DigestOfBuffer(RecordBuffer + RECORD_HEADER_SIZE, stored - RECORD_HEADER_SIZE);
  }
  // Every record written, and every row of a result, is hashed: the copy is made in the
  // cursor's own record, not in memory taken for each call.
  const std::span<uint8_t> copy(FHashRecord->Buffer(), stored);
  std::memcpy(copy.data(), RecordBuffer, stored);
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (ZeroedInHash(field)) ZeroFieldForHash(copy, *field);
  }
  return DigestOfBuffer(copy.data() + RECORD_HEADER_SIZE, stored - RECORD_HEADER_SIZE);
}

bool TDataCursor::SameRecordHash(const uint8_t* A, const uint8_t* B) {
  const uint16_t stored = FIsOpen ? FDataTable->RecordSize() : 0;
  if (stored <= RECORD_HEADER_SIZE) return true;
  // Nearly always the records are the same byte for byte: only when they are not does it
  // matter whether they differ only in bytes the hash counts as zeros.
  if (std::memcmp(A + RECORD_HEADER_SIZE, B + RECORD_HEADER_SIZE, stored - RECORD_HEADER_SIZE) ==
      0) {
    return true;
  }
  if (!HashZeroesFields(*FDataTable, FResultSet)) return false;
  // The runs of bytes between the zeroed fields, in the order of the record.
  std::vector<std::pair<size_t, size_t>> skipped;
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (!ZeroedInHash(field)) continue;
    const size_t start = field->Offset;
    const size_t end = std::min<size_t>(start + size_t{field->DataSize} + 1, stored);
    if (start >= RECORD_HEADER_SIZE && start < end) skipped.emplace_back(start, end);
  }
  std::sort(skipped.begin(), skipped.end());
  size_t at = RECORD_HEADER_SIZE;
  for (const auto& [start, end] : skipped) {
    if (start > at && std::memcmp(A + at, B + at, start - at) != 0) return false;
    at = std::max(at, end);
  }
  return at >= stored || std::memcmp(A + at, B + at, stored - at) == 0;
}

}  // namespace zeltim
