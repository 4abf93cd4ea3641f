// The engine's 768-byte index descriptor built from a table component's index values, and
// the way back. Key fields travel as the field numbers of the table's field definitions;
// "RecordID" and "RecordHash" as the engine's pseudo-field numbers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "components/definitions/zeltim_field_defs.h"
#include "components/definitions/zeltim_index_def.h"
#include "engine/storage/index/index_definition.h"

namespace zeltim {

using TIndexDescriptor = std::array<uint8_t, INDEX_DEFINITION_SIZE>;

// What a descriptor says of an index, as the table's index definitions hold it.
struct TIndexDefinitionValues {
  std::string Name;
  std::string Fields;
  std::string DescFields;
  zplat::TIndexOptions Options = 0;
  TIndexCompression Compression = TIndexCompression::icNone;
  bool NoKeyStatistics = false;
};

// The descriptor image, zero apart from what the values set. Fields and DescFields are
// names separated by ";", looked up in FieldDefs ("Field '%s' not found", the table named);
// key fields after the first 128 are ignored. Every key position of a field named in
// DescFields sorts descending.
TIndexDescriptor BuildEngineIndexDefinition(const TZELTIMFieldDefs& FieldDefs,
                                            const std::string& Name, bool NoKeyStatistics,
                                            TIndexCompression Compression,
                                            const std::string& DescFields,
                                            zplat::TIndexOptions Options,
                                            const std::string& Fields);

// The values of the descriptor of the index at Position (0: the primary index). A key field
// number names the field definition whose FieldNo it is; a number none has is left out.
TIndexDefinitionValues UnpackIndexDefinition(
    std::span<const uint8_t, INDEX_DEFINITION_SIZE> Descriptor, int Position,
    const TZELTIMFieldDefs& FieldDefs);

}  // namespace zeltim
