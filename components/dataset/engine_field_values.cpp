#include "components/dataset/engine_field_values.h"

#include "engine/storage/values/field_types.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

TFieldType FrameworkFieldType(uint8_t DataType, uint8_t SubType) {
  const bool textual = DataType == dtString || DataType == dtBytes || DataType == dtVarBytes;
  if (textual && SubType == stFixedChar) return ftFixedChar;
  if (textual && SubType == stGUID) return ftGuid;
  switch (DataType) {
    case dtString:
      return ftString;
    case dtDate:
      return ftDate;
    case dtBlob:
      if (SubType == stMemo || SubType == 24 || SubType == 33) return ftMemo;
      return SubType == stGraphic ? ftGraphic : ftBlob;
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
    case 13:
      return ftInteger;
    case dtVarBytes:
      return ftVarBytes;
    case dtLargeInt:
    case 19:
      return ftLargeint;
    case 20:
      return ftADT;
    case 21:
      return ftArray;
    case 22:
      return ftReference;
    case 23:
      return ftDataSet;
    default:
      return ftUnknown;
  }
}

TEngineFieldValues UnpackFieldDefinition(const TFieldDefinition& Definition) {
  TEngineFieldValues values;
  values.FieldNo = Definition.FieldNum;
  values.Name = AnsiToUtf8(Definition.FieldName);
  values.DataType = FrameworkFieldType(Definition.DataType, Definition.SubType);
  switch (values.DataType) {
    case ftString:
      // A wide string's value takes two bytes a character: the field holds as many 8-bit
      // characters, so that a read never copies more than the field's buffer holds.
      values.Size = Definition.SubType == stWideChar && Definition.DataType == dtString
                        ? 2 * Definition.Length
                        : Definition.Length;
      break;
    case ftFixedChar:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
      values.Size = Definition.Length;
      break;
    case ftBCD:
      values.Size = Definition.Decimals;
      break;
    default:
      values.Size = 0;
      break;
  }
  values.Required = Definition.Required;
  values.Description = AnsiToUtf8(Definition.Description);
  values.Minimum = AnsiToUtf8(Definition.Minimum);
  values.Maximum = AnsiToUtf8(Definition.Maximum);
  values.Default = AnsiToUtf8(Definition.Default);
  values.CharCase = Definition.CharCase;
  values.Compression = Definition.Compression;
  return values;
}

}  // namespace zeltim
