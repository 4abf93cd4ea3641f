// A new record's defaults: each physical field's default text read by its type (the
// CURRENT_ words at this moment, a new GUID for CURRENT_GUID) and stored as a put would
// store it, so strings are cut, trimmed and cased like any other value.
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/records/field_text_values.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

void TDataCursor::InitRecord(uint8_t* RecordBuffer) {
  ClearRecord(RecordBuffer);
  if (!FHasDefaultValues || !FIsOpen) return;
  std::vector<uint8_t> value;
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr || field->Default.empty() || field->DataType == dtBlob) continue;
    if (FieldTextToNative(*field, field->Default, TFieldTextUse::Default, value)) {
      PutFieldValue(*field, RecordBuffer, false, false, value.data());
    }
  }
}

}  // namespace zeltim
