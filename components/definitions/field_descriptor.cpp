#include "components/definitions/field_descriptor.h"

#include "components/definitions/engine_text.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

using namespace zplat;

namespace {

struct TEngineType {
  uint8_t DataType;
  uint8_t SubType;
};

TEngineType EngineType(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftWideString:
      return {dtString, stNone};
    case ftFixedChar:
      return {dtString, stFixedChar};
    case ftGuid:
      return {dtString, stGUID};
    case ftDate:
      return {dtDate, stNone};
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
    case ftBoolean:
      return {dtBoolean, stNone};
    case ftSmallint:
      return {dtSmallInt, stNone};
    case ftInteger:
      return {dtInteger, stNone};
    case ftAutoInc:
      return {dtInteger, stAutoInc};
    case ftFloat:
      return {dtFloat, stNone};
    case ftCurrency:
      return {dtFloat, stCurrency};
    case ftBCD:
      return {dtBCD, stNone};
    case ftBytes:
      return {dtBytes, stNone};
    case ftTime:
      return {dtTime, stNone};
    case ftDateTime:
      return {dtTimestamp, stNone};
    case ftWord:
      return {dtWord, stNone};
    case ftVarBytes:
      return {dtVarBytes, stNone};
    case ftLargeint:
      return {dtLargeInt, stNone};
    default:
      // Cursors, objects, arrays, references and nested datasets included: the engine's
      // codes near them would make a field that holds no value bytes.
      return {0, stNone};
  }
}

}  // namespace

TFieldDescriptor BuildEngineFieldDefinition(const TZELTIMFieldDef& Def) {
  TFieldDefinition engine;
  engine.FieldNum = uint16_t(Def.FieldNo());
  engine.FieldName = ToEngineText(Def.Name(), FIELD_NAME_CAPACITY);
  TEngineType type = EngineType(Def.DataType());
  engine.DataType = type.DataType;
  engine.SubType = type.SubType;
  switch (Def.DataType()) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
      ValidateFieldSize(Def.DataType(), Def.Size());
      engine.Length = uint16_t(Def.Size());
      break;
    case ftBCD:
      ValidateFieldSize(Def.DataType(), Def.Size());
      engine.Decimals = uint8_t(Def.Size());
      break;
    case ftGuid:
      engine.Length = 38;
      break;
    default:
      break;
  }
  engine.Required = Def.Required();
  engine.Default = ToEngineText(Def.DefaultValue(), FIELD_TEXT_CAPACITY);
  engine.Minimum = ToEngineText(Def.MinValue(), FIELD_TEXT_CAPACITY);
  engine.Maximum = ToEngineText(Def.MaxValue(), FIELD_TEXT_CAPACITY);
  engine.Description = ToEngineText(Def.Description(), FIELD_TEXT_CAPACITY);
  engine.CharCase = uint8_t(Def.CharCase());
  engine.Compression = Def.Compression();
  TFieldDescriptor image{};
  EncodeFieldDefinition(engine, image);
  return image;
}

}  // namespace zeltim
