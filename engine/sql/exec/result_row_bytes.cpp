/*
 * Rewrites a result row in place so that equal strings, numbers, booleans and NULLs also have
 * equal bytes, whatever was left in the unused parts of their fields.
 */
#include "engine/sql/exec/result_row_bytes.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

void NormalizeResultRow(TDataCursor& Result, uint8_t* Row) {
  const uint16_t count = Result.PhysicalFieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = Result.GetPhysicalFieldDefinitionByPos(position);
    // A BLOB's field and an expression field are left as they are.
    if (field == nullptr || field->DataType == dtBlob || field->ExpressionField) continue;
    // The byte at the field's offset tells whether it is NULL; the value starts right behind it.
    uint8_t* value = Row + field->Offset + 1;
    if (Row[field->Offset] == FIELD_BLANK) {
      std::memset(value, 0, field->DataSize);
      continue;
    }
    switch (field->DataType) {
      case dtString: {
        const size_t length = strnlen(reinterpret_cast<const char*>(value), field->DataSize);
        // Clears what a longer earlier string left behind the terminator; a string filling the
        // field has nothing to clear.
        std::memset(value + length, 0, field->DataSize - length);
        break;
      }
      case dtFloat:
      case dtTimestamp:
        // -0.0 == 0.0 holds, so this turns only the negative zero into the positive one.
        if (GetNativeValue<double>(value) == 0.0) PutNativeValue<double>(value, 0.0);
        break;
      case dtBoolean:
        // Any nonzero value counts as true and is stored as 1.
        PutNativeValue<uint16_t>(value, GetNativeValue<uint16_t>(value) != 0 ? 1 : 0);
        break;
      default:
        break;
    }
  }
}

}  // namespace zeltim
