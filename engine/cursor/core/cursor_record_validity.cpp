// The validity checks of a record before it is stored: required fields, and minimum and
// maximum limits compared by the field's type. Limits are read as defaults are, so a
// CURRENT_DATE limit means the day of the check.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/records/field_text_values.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

void TDataCursor::CheckRecordValidity(const uint8_t* RecordBuffer) {
  if (!FIsOpen) return;
  std::vector<uint8_t> value;
  std::vector<uint8_t> limit;
  const uint16_t count = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr ||
        (!field->Required && field->Minimum.empty() && field->Maximum.empty())) {
      continue;
    }
    bool isBlank = true;
    // One byte more than the value, always zero, so that a string read from a damaged
    // record still ends inside the copy.
    value.assign(size_t{field->DataSize} + 1, 0);
    GetFieldValue(*field, RecordBuffer, value.data(), isBlank);
    if (field->Required && isBlank) RaiseCursorError(ZELTIM_REQDERR, field->FieldName);
    // A NULL string counts as the empty text, which a minimum can reject.
    if (isBlank && field->DataType != dtString) continue;
    if (!field->Minimum.empty() &&
        FieldTextToNative(*field, field->Minimum, TFieldTextUse::Limit, limit) &&
        CompareFieldValues(*field, value.data(), limit.data(), FLocaleID) < 0) {
      RaiseCursorError(ZELTIM_MINVALERR, field->FieldName);
    }
    if (!field->Maximum.empty() &&
        FieldTextToNative(*field, field->Maximum, TFieldTextUse::Limit, limit) &&
        CompareFieldValues(*field, value.data(), limit.data(), FLocaleID) > 0) {
      RaiseCursorError(ZELTIM_MAXVALERR, field->FieldName);
    }
  }
}

}  // namespace zeltim
