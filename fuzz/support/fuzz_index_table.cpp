/*
 * Builds a table owner from one settings byte and fills a cursor's key path from an index of its
 * file. The constructor fixes the fields and the page size, and sets the cipher when asked;
 * SetKeyPath then copies the slot's definition and looks its fields up in the file's layout. The
 * slot must therefore have a definition before SetKeyPath runs.
 */
#include "fuzz/support/fuzz_index_table.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/values/field_types.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/support/table_definitions.h"

namespace zeltim::fuzz {

namespace {
constexpr int32_t PAGE_SIZES[4] = {1024, 2048, 4096, 16384};
}  // namespace

TFuzzIndexTable::TFuzzIndexTable(uint8_t Settings) {
  TableName = "fuzz";
  DataDirectoryName = "fuzz";
  IsStrict = true;
  // The mask keeps the subscript within the four sizes: settings 7 picks entry 3, 16,384 bytes,
  // and its bit 2 sets the cipher below.
  PageSize = PAGE_SIZES[Settings & 3];
  const std::pair<uint8_t, uint16_t> types[] = {
      {dtString, 20}, {dtInteger, 0}, {dtBlob, 0},     {dtString, 10},   {dtBCD, 0},
      {dtFloat, 0},   {dtBytes, 16},  {dtLargeInt, 0}, {dtTimestamp, 0}, {dtWord, 0}};
  std::vector<TFieldDefinition> fields;
  for (const auto& [type, length] : types) {
    fields.push_back(test::SampleField("Field" + std::to_string(fields.size() + 1), type,
                                       type == dtBlob ? stMemo : stNone, length));
  }
  Fields = test::LaidOut(std::move(fields));
  if ((Settings & 4) != 0) UseCipher(FUZZ_TABLE_KEY);
}

void SetKeyPath(TIndexFile& File, uint8_t Slot, TCursorKeyPath& Path) {
  const TIndexDefinition& definition = *File.GetIndexDefinition(Slot);
  Path.FIndexPos = Slot;
  Path.FKeySize = definition.KeySize;
  Path.FKeyUnique = definition.KeyUnique;
  Path.FKeyFieldCount = definition.KeyFieldCount;
  Path.FKeyFields = definition.KeyFields;
  Path.FKeyDescendingFields = definition.KeyDescendingFields;
  Path.FLocaleID = 0x041F;
  // Every entry is written, not just the first KeyFieldCount, so a path used again for another
  // slot keeps no field pointer from the earlier one.
  for (int32_t i = 0; i < MAX_KEY_FIELDS; ++i) {
    Path.FKeyFieldDefinitions[i] = FindFieldByNumber(*File.Layout(), definition.KeyFields[i]);
  }
}

}  // namespace zeltim::fuzz
