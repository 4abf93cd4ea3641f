// Storing the values of one row into the target's record buffer, as INSERT and UPDATE do:
// NULLs, BLOB values written through the target cursor's BLOB values, and every other value
// brought to its column's type through a bounded work buffer.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"

namespace zeltim {

namespace {

// A value of another type meets its column in a buffer of this size; strings keep at most one
// byte less, so that they always end within it.
constexpr size_t VALUE_BUFFER_SIZE = 513;

// The field's place among the table's fields, which the record operations address; numbers
// and places part once ALTER TABLE dropped a column.
uint16_t FieldPosition(TDataCursor& Cursor, uint16_t FieldNum) {
  for (uint16_t pos = 1;; ++pos) {
    const TFieldDefinition* field = Cursor.GetPhysicalFieldDefinitionByPos(pos);
    if (field == nullptr) return FieldNum;
    if (field->FieldNum == FieldNum) return pos;
  }
}

// The bytes a BLOB takes from a value: a text without its terminating zero (and a string
// column's value without the unused rest of its size), anything else whole.
int32_t BlobBytes(const TExpToken& Value) {
  const int32_t size = std::max(Value.DataSize(), 0);
  if (Value.DataType() == dtString) {
    return static_cast<int32_t>(
        strnlen(reinterpret_cast<const char*>(Value.Value()), static_cast<size_t>(size)));
  }
  if (Value.DataType() == dtBlob && Value.SubType() == stMemo) return std::max(size - 1, 0);
  return size;
}

}  // namespace

void TDataQuery::StoreUpdateValues(const std::function<void(TExpToken&)>& Evaluate) {
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  const bool update = FQueryType == qtUpdate;
  for (size_t i = 0; i < FUpdateFields.size() && i < FUpdateValues.size(); ++i) {
    const TUpdateField& column = *FUpdateFields[i];
    TExpToken* value = FUpdateValues[i]->ExpressionTokens();
    if (value == nullptr) continue;
    Evaluate(*value);
    const uint16_t pos = FieldPosition(cursor, column.FieldNum());
    const bool blob = column.DataType() == dtBlob;
    if (value->IsNull() && !(update && blob)) {
      cursor.PutField(pos, record, nullptr, true, false);
      continue;
    }
    if (blob) {
      TBlobValues blobs(cursor);
      int32_t size = 0;
      blobs.OpenBlob(pos, record, BLOB_OPEN_READ_WRITE, true, true, size);
      if (update) blobs.TruncateBlob(pos, record, 0, true);
      const int32_t bytes = value->IsNull() ? 0 : BlobBytes(*value);
      if (bytes > 0) blobs.PutBlob(pos, record, 0, value->Value(), bytes, true);
      continue;
    }
    // Room for the column too: the conversion writes and PutField reads its full size.
    std::vector<uint8_t>& buffer = FStoreBuffer;
    buffer.assign(std::max<size_t>(VALUE_BUFFER_SIZE, size_t{column.DataSize()} + 1), 0);
    const size_t size = static_cast<size_t>(std::max(value->DataSize(), 0));
    const size_t room = value->DataType() == dtString ? VALUE_BUFFER_SIZE - 1 : VALUE_BUFFER_SIZE;
    if (value->Value() != nullptr) std::memcpy(buffer.data(), value->Value(), std::min(size, room));
    if (value->DataType() != column.DataType()) {
      bool converted = false;
      try {
        converted = ConvertNativeValue(
            value->DataType(), static_cast<uint16_t>(std::min(size, VALUE_BUFFER_SIZE)),
            static_cast<uint8_t>(value->DataDecimals()), column.DataType(), column.DataSize(),
            column.DataDecimals(), buffer);
      } catch (const std::exception&) {
        converted = false;
      }
      if (!converted) {
        const std::string& literal = FUpdateValues[i]->ExpressionLiteral();
        ExecuteError("Internal error: type mismatch between column " + column.FieldName() +
                     " and constant value " + (literal.empty() ? ExpTokensToText(value) : literal) +
                     (update ? " in UPDATE statement" : " in INSERT statement"));
      }
    }
    cursor.PutField(pos, record, buffer.data(), true, false);
  }
}

}  // namespace zeltim
