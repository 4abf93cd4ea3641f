#include "engine/sql/exec/groups_in_memory.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// The bytes of rows and keys the groups may hold before they go to the table: a few thousand
// groups of a wide result, and far more of a narrow one.
constexpr size_t GROUP_BYTES_BUDGET = size_t{4} << 20;

}  // namespace

TGroupsInMemory::TGroupsInMemory(TDataCursor& Result)
    : FResult(Result),
      FRowSize(Result.RecordSize()),
      FKey(MAX_KEY_BUFFER_SIZE),
      // A key of a non-unique index ends in the record ID, which no group's rows share.
      FIndexOfKey(TKeyOrder{&Result, Result.KeyUnique() ? Result.KeySize()
                                                        : Result.KeySize() - KEY_RECORD_ID_SIZE}) {}

bool TGroupsInMemory::Suits(TDataCursor& Result) {
  const uint16_t count = Result.PhysicalFieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = Result.GetPhysicalFieldDefinitionByPos(position);
    if (field != nullptr && field->DataType == dtBlob) return false;
  }
  return true;
}

bool TGroupsInMemory::TKeyOrder::Less(const uint8_t* A, const uint8_t* B) const {
  return CompareKeys(*Path, A, B, Length) < 0;
}

const uint8_t* TGroupsInMemory::KeyOf(const uint8_t* Row) {
  FResult.GetKeyValues(Row, FKey.data());
  return FKey.data();
}

uint8_t* TGroupsInMemory::Find(const uint8_t* Row) {
  const auto found = FIndexOfKey.find(KeyOf(Row));
  return found == FIndexOfKey.end() ? nullptr : FRows[found->second].data();
}

void TGroupsInMemory::Add(const uint8_t* Row) {
  const size_t bytes = FRowSize + FResult.KeySize();
  if (!FRows.empty() && FBytes + bytes > GROUP_BYTES_BUDGET) AppendToResult();
  const uint8_t* key = KeyOf(Row);
  FIndexOfKey.emplace(std::vector<uint8_t>(key, key + FResult.KeySize()), FRows.size());
  FRows.emplace_back(Row, Row + FRowSize);
  FBytes += bytes;
}

void TGroupsInMemory::AppendToResult() {
  for (std::vector<uint8_t>& row : FRows) {
    FResult.AppendRecord(row.data(), true, true, false, false, false);
    FSpilled = true;
  }
  FRows.clear();
  FIndexOfKey.clear();
  FBytes = 0;
}

}  // namespace zeltim
