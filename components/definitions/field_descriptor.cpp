/*
 * Fills a TFieldDefinition from the component's field definition and encodes it into the byte
 * image in one last step. The type map gives data type and subtype for whatever type comes in,
 * while the switch decides whether the size becomes a length, a decimals count or nothing.
 */
#include "components/definitions/field_descriptor.h"

#include "components/definitions/engine_text.h"
#include "components/definitions/engine_type_map.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

using namespace zplat;

TFieldDescriptor BuildEngineFieldDefinition(const TZELTIMFieldDef& Def) {
  TFieldDefinition engine;
  engine.FieldNum = uint16_t(Def.FieldNo());
  engine.FieldName = ToEngineText(Def.Name(), FIELD_NAME_CAPACITY);
  const TEngineFieldType type = EngineFieldType(Def.DataType());
  engine.DataType = type.DataType;
  engine.SubType = type.SubType;
  switch (Def.DataType()) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
      // SetSize skips the rule for size 0 and keeps a size it refuses, so either can arrive here.
      // Unchecked, -1 would be cast to a length of 65535.
      ValidateFieldSize(Def.DataType(), Def.Size());
      engine.Length = uint16_t(Def.Size());
      break;
    case ftBCD:
      ValidateFieldSize(Def.DataType(), Def.Size());
      engine.Decimals = uint8_t(Def.Size());
      break;
    // The length is fixed, so Size is neither checked nor used.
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
