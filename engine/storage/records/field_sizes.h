// The size rules of the field data types: the bytes a value takes in a record, in a
// value of undeclared length and inside an index key.
#pragma once

#include <cstdint>

#include "engine/storage/values/fixed_data_size.h"

namespace zeltim {

struct TFieldDefinition;

// Value bytes of the type with the declared Length: String Length + 1 (wide 2 x Length + 1),
// Date, Integer, Time 4, BLOB, Float, Timestamp, LargeInt 8, Boolean, SmallInt, Word 2,
// BCD 34, any other type (Bytes, VarBytes) Length. Saturates at 65535 rather than wrap.
uint16_t FieldDataSize(uint8_t DataType, uint8_t SubType, uint16_t Length);
// Definition.DataSize := FieldDataSize of its type, subtype and length.
void CalcFieldDataSize(TFieldDefinition& Definition);
// Definition.DataDecimals := Definition.Decimals.
void CalcFieldDataDecimals(TFieldDefinition& Definition);

// Size of a value with no declared length (results of custom functions, converted
// parameters); 0 for a code that is no type.
uint16_t DataSizeForType(uint8_t DataType, uint8_t SubType);

// Bytes the field takes inside an index key: 8 for BCD (held as a scaled 64-bit integer),
// else its DataSize.
uint16_t FieldKeySize(const TFieldDefinition& Definition);

}  // namespace zeltim
