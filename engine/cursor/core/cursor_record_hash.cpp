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

// The fields of the open table that count as zeros in its hash: none in a table without BLOB
// fields, unless it is a result set.
std::vector<const TFieldDefinition*> ZeroedFields(TDataCursor& Cursor, const TDataTable& Table,
                                                  bool ResultSet) {
  std::vector<const TFieldDefinition*> zeroed;
  if (Table.BlobFieldCount() == 0 && !ResultSet) return zeroed;
  const uint16_t count = Table.FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = Cursor.GetPhysicalFieldDefinitionByPos(position);
    if (field != nullptr && (field->DataType == dtBlob || field->Hidden)) zeroed.push_back(field);
  }
  return zeroed;
}

}  // namespace

TMD5Digest TDataCursor::CalcRecordHash(const uint8_t* RecordBuffer) {
  const uint16_t stored = FIsOpen ? FDataTable->RecordSize() : 0;
  if (stored <= RECORD_HEADER_SIZE) return DigestOfBuffer(nullptr, 0);
  return zeltim::CalcRecordHash(std::span<const uint8_t>(RecordBuffer, stored),
                                ZeroedFields(*this, *FDataTable, FResultSet));
}

bool TDataCursor::SameRecordHash(const uint8_t* A, const uint8_t* B) {
  const uint16_t stored = FIsOpen ? FDataTable->RecordSize() : 0;
  if (stored <= RECORD_HEADER_SIZE) return true;
  // The runs of bytes between the zeroed fields, in the order of the record.
  std::vector<std::pair<size_t, size_t>> skipped;
  for (const TFieldDefinition* field : ZeroedFields(*this, *FDataTable, FResultSet)) {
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
