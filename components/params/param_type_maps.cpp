/*
 * Translates field types to engine type and subtype pairs and back with two switches that keep no
 * state. The two are not exact inverses: several field types share one engine pair, and some
 * engine codes are understood only when read. ftWideString, for instance, goes out as a plain
 * dtString and comes back as ftString. A type added to one switch usually needs its counterpart in
 * the other.
 */
#include "components/params/param_type_maps.h"

#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Engine codes that only parameters and function arguments name.
constexpr uint8_t dtIntegerAlias = 13;
// Both alias codes are read but not written: 19 comes in as ftLargeint, which goes out as
// dtLargeInt.
constexpr uint8_t dtLargeIntAlias = 19;
constexpr uint8_t dtCursorCode = 17;
constexpr uint8_t dtADTCode = 20;
constexpr uint8_t dtArrayCode = 21;
constexpr uint8_t dtReferenceCode = 22;
constexpr uint8_t dtDataSetCode = 23;
// Subtypes 24 and 33 are also only read: both become ftMemo, which goes out as stMemo.
constexpr uint8_t stBlobText = 24;
constexpr uint8_t stBlobMemoText = 33;

}  // namespace

TEngineParamType EngineParamType(zplat::TFieldType Type) {
  using namespace zplat;
  switch (Type) {
    case ftString:
    case ftWideString:
      return {dtString, stNone};
    case ftFixedChar:
      return {dtString, stFixedChar};
    case ftGuid:
      return {dtString, stGUID};
    case ftSmallint:
      return {dtSmallInt, stNone};
    case ftInteger:
      return {dtInteger, stNone};
    case ftAutoInc:
      return {dtInteger, stAutoInc};
    case ftWord:
      return {dtWord, stNone};
    case ftBoolean:
      return {dtBoolean, stNone};
    case ftFloat:
      return {dtFloat, stNone};
    case ftCurrency:
      return {dtFloat, stCurrency};
    case ftBCD:
      return {dtBCD, stNone};
    case ftDate:
      return {dtDate, stNone};
    case ftTime:
      return {dtTime, stNone};
    case ftDateTime:
      return {dtTimestamp, stNone};
    case ftBytes:
      return {dtBytes, stNone};
    case ftVarBytes:
      return {dtVarBytes, stNone};
    case ftLargeint:
      return {dtLargeInt, stNone};
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return {dtBlob, stNone};
    case ftMemo:
    case ftFmtMemo:
      return {dtBlob, stMemo};
    case ftGraphic:
      return {dtBlob, stGraphic};
    case ftCursor:
      // One way only: ParamFieldType has no case for this code and answers ftUnknown.
      return {dtCursorCode, stNone};
    case ftADT:
      return {dtADTCode, stNone};
    case ftArray:
      return {dtArrayCode, stNone};
    case ftReference:
      return {dtReferenceCode, stNone};
    case ftDataSet:
      return {dtDataSetCode, stNone};
    default:
      // Type 0 is the sign for no engine form; MarshalToEngine refuses such a parameter by name.
      return {};
  }
}

zplat::TFieldType ParamFieldType(uint8_t DataType, uint8_t SubType) {
  using namespace zplat;
  switch (DataType) {
    case dtString:
      // A subtype is looked at only under its own engine type, and one not listed there falls back
      // to the plain type: dtInteger with stGUID is simply ftInteger.
      if (SubType == stFixedChar) return ftFixedChar;
      if (SubType == stGUID) return ftGuid;
      return ftString;
    case dtDate:
      return ftDate;
    case dtBlob:
      if (SubType == stMemo || SubType == stBlobText || SubType == stBlobMemoText) return ftMemo;
      if (SubType == stGraphic) return ftGraphic;
      return ftBlob;
    case dtBoolean:
      return ftBoolean;
    case dtSmallInt:
      return ftSmallint;
    case dtInteger:
      return SubType == stAutoInc ? ftAutoInc : ftInteger;
    case dtFloat:
      return SubType == stCurrency ? ftCurrency : ftFloat;
    case dtBCD:
      return ftBCD;
    case dtBytes:
      return ftBytes;
    case dtTime:
      return ftTime;
    case dtTimestamp:
      return ftDateTime;
    case dtWord:
      return ftWord;
    case dtIntegerAlias:
      return ftInteger;
    case dtVarBytes:
      return ftVarBytes;
    case dtLargeInt:
    case dtLargeIntAlias:
      return ftLargeint;
    case dtADTCode:
      return ftADT;
    case dtArrayCode:
      return ftArray;
    case dtReferenceCode:
      return ftReference;
    case dtDataSetCode:
      return ftDataSet;
    default:
      return ftUnknown;
  }
}

}  // namespace zeltim
