// The maps between the framework's field types and the engine's data types and subtypes: one
// table each way, shared by field definitions, parameters and custom function arguments. What
// only one of them adds stands as rows beside the shared table.
#pragma once

#include <cstdint>

#include "platform/db/types/field_type.h"

namespace zeltim {

// Engine codes that no stored field uses but definitions may carry: older aliases of the
// integer types, the object codes parameters and function arguments name, and the older BLOB
// text subtypes, which read as memos.
constexpr uint8_t dtIntegerAlias = 13;
constexpr uint8_t dtCursorCode = 17;
constexpr uint8_t dtLargeIntAlias = 19;
constexpr uint8_t dtADTCode = 20;
constexpr uint8_t dtArrayCode = 21;
constexpr uint8_t dtReferenceCode = 22;
constexpr uint8_t dtDataSetCode = 23;
constexpr uint8_t stBlobText = 24;
constexpr uint8_t stBlobMemoText = 33;

struct TEngineFieldType {
  uint8_t DataType = 0;  // 0: the type has no engine form
  uint8_t SubType = 0;
};

// The engine type a field of a framework type is stored as; data type 0 for the types a
// field cannot hold (cursors, objects, arrays, references, nested datasets and the rest),
// which table creation refuses.
TEngineFieldType EngineFieldType(zplat::TFieldType Type);

// The engine type of a parameter or custom function argument: the field's, and the object
// codes besides.
TEngineFieldType EngineParamType(zplat::TFieldType Type);

// The framework type of a field definition's engine data type and subtype; ftUnknown for the
// codes that name no field type. The fixed-length and GUID subtypes count under the string
// and both byte types.
zplat::TFieldType FrameworkFieldType(uint8_t DataType, uint8_t SubType);

// The framework type of a parameter's or function argument's engine type: as a field's, but
// the fixed-length and GUID subtypes count only under the string type.
zplat::TFieldType ParamFieldType(uint8_t DataType, uint8_t SubType);

}  // namespace zeltim
