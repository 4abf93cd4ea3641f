// One engine field descriptor read into what the framework's field definitions need: the
// framework type chosen from the engine's data type and subtype, the size, the flags and
// the texts widened from the engine's code page to UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/records/field_definition.h"
#include "platform/db/types/field_type.h"

namespace zeltim {

struct TEngineFieldValues {
  int FieldNo = 0;
  std::string Name;
  zplat::TFieldType DataType = zplat::ftUnknown;
  int Size = 0;
  bool Required = false;
  std::string Description;
  std::string Minimum;
  std::string Maximum;
  std::string Default;
  uint8_t CharCase = fcNoChange;
  uint8_t Compression = 0;
};

TEngineFieldValues UnpackFieldDefinition(const TFieldDefinition& Definition);

}  // namespace zeltim
