// The two mappings between the framework's field types and the engine's data types and
// subtypes that parameters and custom function arguments use. Unlike the field definitions'
// mapping, the string subtypes (fixed-length, GUID) count only under the string type.
#pragma once

#include <cstdint>

#include "platform/db/types/field_type.h"

namespace zeltim {

struct TEngineParamType {
  uint8_t DataType = 0;  // 0: the type has no engine form
  uint8_t SubType = 0;
};

TEngineParamType EngineParamType(zplat::TFieldType Type);
zplat::TFieldType ParamFieldType(uint8_t DataType, uint8_t SubType);

}  // namespace zeltim
