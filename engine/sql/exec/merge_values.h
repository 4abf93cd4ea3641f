// A value of a set operation's operand fitted into the first query's column: another type,
// size or scale converted, and a value the column cannot hold refused rather than cut.
#pragma once

#include <cstdint>

namespace zeltim {

struct TFieldDefinition;

// Converts Value (a field value of Source, not NULL) into Target (Target's DataSize bytes,
// zeroed after a text's end). False when the value does not fit the column's type: a number
// outside its range, or a value of a type that does not convert.
bool ConvertMergeValue(const TFieldDefinition& Source, const uint8_t* Value,
                       const TFieldDefinition& Target, uint8_t* Result);

}  // namespace zeltim
