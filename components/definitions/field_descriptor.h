// The engine's 768-byte field descriptor built from a table component's field definition:
// the framework type becomes the engine's data type and subtype, the size its length or
// decimals, and the texts go to the code page.
#pragma once

#include <array>
#include <cstdint>

#include "components/definitions/zeltim_field_def.h"
#include "engine/storage/cache/buffered_file_kind.h"

namespace zeltim {

using TFieldDescriptor = std::array<uint8_t, FIELD_DEFINITION_SIZE>;

// The descriptor image, zero apart from what the definition sets. Types the engine cannot
// store (ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet and every type from
// ftVariant on) get engine type 0, which table creation refuses. A size the size rule
// refuses raises "Invalid field size" rather than reaching the descriptor cut to its byte.
TFieldDescriptor BuildEngineFieldDefinition(const TZELTIMFieldDef& Def);

}  // namespace zeltim
