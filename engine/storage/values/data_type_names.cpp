/*
 * Keeps one constant table of type and subtype rows and answers questions about it by scanning
 * from the top. Nothing is built at run time and no state changes, so the pointers and the span
 * handed out stay valid for the life of the program.
 */
#include "engine/storage/values/data_type_names.h"

#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

constexpr TDataTypeName DATA_TYPE_NAMES[] = {
    {dtString, stNone, "String", "VARCHAR", TSQLSize::Length},
    {dtString, stFixedChar, "FixedChar", "CHAR", TSQLSize::Length},
    {dtString, stWideChar, "", "WIDECHAR", TSQLSize::Length},
    {dtString, stGUID, "GUID", "GUID"},
    {dtDate, stNone, "Date", "DATE"},
    {dtBlob, stNone, "BLOB", "BLOB"},
    {dtBlob, stMemo, "Memo", "MEMO"},
    {dtBlob, stGraphic, "Graphic", "GRAPHIC"},
    {dtBoolean, stNone, "Boolean", "BOOLEAN"},
    {dtSmallInt, stNone, "SmallInt", "SMALLINT"},
    {dtInteger, stNone, "Integer", "INTEGER"},
    {dtInteger, stAutoInc, "AutoInc", "AUTOINC"},
    {dtFloat, stNone, "Float", "FLOAT"},
    {dtFloat, stCurrency, "Currency", "MONEY"},
    {dtBCD, stNone, "BCD", "DECIMAL", TSQLSize::Scale},
    {dtBytes, stNone, "Bytes", "BYTES", TSQLSize::Length},
    {dtTime, stNone, "Time", "TIME"},
    {dtTimestamp, stNone, "Timestamp", "TIMESTAMP"},
    {dtWord, stNone, "Word", "WORD"},
    {dtVarBytes, stNone, "VarBytes", "VARBYTES", TSQLSize::Length},
    {dtLargeInt, stNone, "LargeInt", "LARGEINT"},
};

}  // namespace

std::span<const TDataTypeName> DataTypeNameList() { return DATA_TYPE_NAMES; }

// An exact pair returns at once, while the row without a subtype is only remembered, so the result
// does not depend on row order. Bytes with stRecordHash has no row of its own and gets the plain
// Bytes row.
const TDataTypeName* FindDataTypeName(uint8_t DataType, uint8_t SubType) {
  const TDataTypeName* plain = nullptr;
  for (const TDataTypeName& entry : DATA_TYPE_NAMES) {
    if (entry.DataType != DataType) continue;
    if (entry.SubType == SubType) return &entry;
    if (entry.SubType == stNone) plain = &entry;
  }
  return plain;
}

// Looks at the table's rows, not at the subtype codes: stRecordHash has no row, so Bytes answers
// false.
bool HasNamedSubTypes(uint8_t DataType) {
  for (const TDataTypeName& entry : DATA_TYPE_NAMES) {
    if (entry.DataType == DataType && entry.SubType != stNone) return true;
  }
  return false;
}

}  // namespace zeltim
