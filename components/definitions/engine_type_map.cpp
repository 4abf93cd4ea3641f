/*
 * Translates field types between the framework and the engine by scanning constant tables, one set
 * for each direction. A type without a row gives a default TEngineFieldType on the way to the
 * engine and ftUnknown on the way back. Fields and parameters have separate entry points, because
 * parameters also take object codes and field definitions read some byte subtypes differently. Not
 * every type survives the round trip: ftWideString is stored as plain dtString and comes back as
 * ftString.
 */
#include "components/definitions/engine_type_map.h"

#include <span>

#include "engine/storage/values/field_types.h"

namespace zeltim {

using namespace zplat;

namespace {

struct TToEngineRow {
  TFieldType Type;
  uint8_t DataType;
  uint8_t SubType;
};

// Every framework type a field can store, and the engine type it is stored as.
constexpr TToEngineRow StoredTypes[] = {
    {ftString, dtString, stNone},
    {ftWideString, dtString, stNone},
    {ftFixedChar, dtString, stFixedChar},
    {ftGuid, dtString, stGUID},
    {ftSmallint, dtSmallInt, stNone},
    {ftInteger, dtInteger, stNone},
    {ftAutoInc, dtInteger, stAutoInc},
    {ftWord, dtWord, stNone},
    {ftBoolean, dtBoolean, stNone},
    {ftFloat, dtFloat, stNone},
    {ftCurrency, dtFloat, stCurrency},
    {ftBCD, dtBCD, stNone},
    {ftDate, dtDate, stNone},
    {ftTime, dtTime, stNone},
    {ftDateTime, dtTimestamp, stNone},
    {ftBytes, dtBytes, stNone},
    {ftVarBytes, dtVarBytes, stNone},
    {ftLargeint, dtLargeInt, stNone},
    {ftBlob, dtBlob, stNone},
    {ftParadoxOle, dtBlob, stNone},
    {ftDBaseOle, dtBlob, stNone},
    {ftTypedBinary, dtBlob, stNone},
    {ftOraBlob, dtBlob, stNone},
    {ftOraClob, dtBlob, stNone},
    {ftMemo, dtBlob, stMemo},
    {ftFmtMemo, dtBlob, stMemo},
    {ftGraphic, dtBlob, stGraphic},
};

// Parameters and function arguments also name the engine's object codes. A field never takes
// them: the engine would make a field that holds no value bytes.
constexpr TToEngineRow ParamObjectTypes[] = {
    {ftCursor, dtCursorCode, stNone},   {ftADT, dtADTCode, stNone},
    {ftArray, dtArrayCode, stNone},     {ftReference, dtReferenceCode, stNone},
    {ftDataSet, dtDataSetCode, stNone},
};

// Subtypes arrive as uint8_t, so -1 can't collide with a real one; this is also why the row below
// holds SubType as an int.
constexpr int AnySubType = -1;

// Rows with a named subtype must stand above their data type's AnySubType row: were {dtInteger,
// AnySubType} first, an stAutoInc column would come back as ftInteger.
struct TFromEngineRow {
  uint8_t DataType;
  int SubType;  // AnySubType: every subtype not matched by an earlier row
  TFieldType Type;
};

// Read in order: the first row whose data type and subtype match wins.
constexpr TFromEngineRow FrameworkTypes[] = {
    {dtString, stFixedChar, ftFixedChar},
    {dtString, stGUID, ftGuid},
    {dtString, AnySubType, ftString},
    {dtDate, AnySubType, ftDate},
    {dtBlob, stMemo, ftMemo},
    {dtBlob, stBlobText, ftMemo},
    {dtBlob, stBlobMemoText, ftMemo},
    {dtBlob, stGraphic, ftGraphic},
    {dtBlob, AnySubType, ftBlob},
    {dtBoolean, AnySubType, ftBoolean},
    {dtSmallInt, AnySubType, ftSmallint},
    {dtInteger, stAutoInc, ftAutoInc},
    {dtInteger, AnySubType, ftInteger},
    {dtFloat, stCurrency, ftCurrency},
    {dtFloat, AnySubType, ftFloat},
    {dtBCD, AnySubType, ftBCD},
    {dtBytes, AnySubType, ftBytes},
    {dtTime, AnySubType, ftTime},
    {dtTimestamp, AnySubType, ftDateTime},
    {dtWord, AnySubType, ftWord},
    {dtIntegerAlias, AnySubType, ftInteger},
    {dtVarBytes, AnySubType, ftVarBytes},
    {dtLargeInt, AnySubType, ftLargeint},
    {dtLargeIntAlias, AnySubType, ftLargeint},
    {dtADTCode, AnySubType, ftADT},
    {dtArrayCode, AnySubType, ftArray},
    {dtReferenceCode, AnySubType, ftReference},
    {dtDataSetCode, AnySubType, ftDataSet},
};

// Field definitions read the fixed-length and GUID subtypes under the byte types too.
constexpr TFromEngineRow FieldByteSubtypes[] = {
    {dtBytes, stFixedChar, ftFixedChar},
    {dtBytes, stGUID, ftGuid},
    {dtVarBytes, stFixedChar, ftFixedChar},
    {dtVarBytes, stGUID, ftGuid},
};

// The result points into a constant table, so it stays valid after the call; nullptr means no row.
const TToEngineRow* FindEngineType(std::span<const TToEngineRow> Rows, TFieldType Type) {
  for (const TToEngineRow& row : Rows) {
    if (row.Type == Type) return &row;
  }
  return nullptr;
}

const TFromEngineRow* FindFrameworkType(std::span<const TFromEngineRow> Rows, uint8_t DataType,
                                        uint8_t SubType) {
  for (const TFromEngineRow& row : Rows) {
    // For dtBlob with stGraphic the memo rows fail on the subtype and the ftGraphic row matches; a
    // blob subtype that no row names runs on to AnySubType and gives ftBlob.
    if (row.DataType == DataType && (row.SubType == AnySubType || row.SubType == SubType)) {
      return &row;
    }
  }
  return nullptr;
}

// Turns a null row into a default value, so neither caller has to test for a missing type.
TEngineFieldType EngineTypeOf(const TToEngineRow* Row) {
  return Row ? TEngineFieldType{Row->DataType, Row->SubType} : TEngineFieldType{};
}

}  // namespace

// Searches StoredTypes alone, so ftCursor or ftDataSet gets the same default answer as an unmapped
// type.
TEngineFieldType EngineFieldType(TFieldType Type) {
  return EngineTypeOf(FindEngineType(StoredTypes, Type));
}

TEngineFieldType EngineParamType(TFieldType Type) {
  const TToEngineRow* row = FindEngineType(StoredTypes, Type);
  return EngineTypeOf(row ? row : FindEngineType(ParamObjectTypes, Type));
}

TFieldType FrameworkFieldType(uint8_t DataType, uint8_t SubType) {
  // The byte subtypes go first because FrameworkTypes has only an AnySubType row for dtBytes: with
  // stGUID it would answer ftBytes, where this table gives ftGuid.
  const TFromEngineRow* row = FindFrameworkType(FieldByteSubtypes, DataType, SubType);
  if (!row) row = FindFrameworkType(FrameworkTypes, DataType, SubType);
  return row ? row->Type : ftUnknown;
}

// Leaves FieldByteSubtypes out, so dtBytes with stGUID is ftBytes for a parameter but ftGuid for a
// field.
TFieldType ParamFieldType(uint8_t DataType, uint8_t SubType) {
  const TFromEngineRow* row = FindFrameworkType(FrameworkTypes, DataType, SubType);
  return row ? row->Type : ftUnknown;
}

}  // namespace zeltim
