#include "components/dataset/engine_field_values.h"

#include "components/definitions/engine_type_map.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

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
