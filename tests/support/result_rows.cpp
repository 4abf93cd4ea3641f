/*
 * Turns the records of a cursor into lines of text. ResultRows rewinds the cursor and reads each
 * record into one reused buffer; CellText then fetches each visible column from that buffer and
 * formats it by its type.
 */
#include "tests/support/result_rows.h"

#include <charconv>

#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/support/blob_value.h"

namespace zeltim::test {

namespace {

std::string CellText(TDataCursor& Cursor, uint16_t Field, const TFieldDefinition& Def,
                     uint8_t* Buffer) {
  bool blank = true;
  // With no destination the call serves only to learn whether the field is NULL.
  Cursor.GetField(Field, Buffer, nullptr, blank);
  if (blank) return "N";
  if (Def.DataType == dtBlob) return BlobValueOf(Cursor, Field, Buffer);
  // The spare zero bytes end a string that fills its field, and keep the reads of up to eight
  // bytes below inside the buffer.
  std::vector<uint8_t> value(size_t{Def.DataSize} + 16, 0);
  Cursor.GetField(Field, Buffer, value.data(), blank);
  switch (Def.DataType) {
    case dtString:
      return reinterpret_cast<const char*>(value.data());
    case dtSmallInt:
      return std::to_string(GetNativeValue<int16_t>(value.data()));
    case dtWord:
    case dtBoolean:
      return std::to_string(GetNativeValue<uint16_t>(value.data()));
    case dtLargeInt:
      return std::to_string(GetNativeValue<int64_t>(value.data()));
    case dtFloat:
    case dtTimestamp:
      return ResultFloatText(GetNativeValue<double>(value.data()));
    case dtBCD:
      return "BCD";
    default:
      // Types without a case of their own are read as four-byte integers, so their raw number is
      // printed.
      return std::to_string(GetNativeValue<int32_t>(value.data()));
  }
}

}  // namespace

std::string ResultFloatText(double Value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, Value).ptr;
  return std::string(text, end);
}

std::vector<std::string> ResultRows(TDataCursor& Cursor) {
  std::vector<std::string> rows;
  std::vector<uint8_t> buffer(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(buffer.data()) == 0) {
    std::string row;
    for (uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
      const TFieldDefinition* field = Cursor.GetFieldDefinition(i);
      if (field == nullptr || field->Hidden) continue;
      if (!row.empty()) row += "|";
      row += CellText(Cursor, i, *field, buffer.data());
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace zeltim::test
