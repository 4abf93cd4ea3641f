// The bytes a value of each fixed-size data type takes, in a record, a stream and a native
// value buffer alike.
#pragma once

#include <cstdint>

#include "engine/storage/values/field_types.h"

namespace zeltim {

// Bytes a BCD value takes in a record and in a stream.
inline constexpr uint16_t BCD_DATA_SIZE = 34;

// Value bytes of the types whose size does not follow a declared length: Date, Integer, Time
// 4, BLOB (its reference in the record), Float, Timestamp, LargeInt 8, Boolean, SmallInt, Word
// 2, BCD 34; 0 for String, Bytes, VarBytes and for a code that is no type.
constexpr uint16_t FixedDataSize(uint8_t DataType) {
  switch (DataType) {
    case dtDate:
    case dtInteger:
    case dtTime:
      return 4;
    case dtBlob:
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
      return 8;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtBCD:
      return BCD_DATA_SIZE;
    default:
      return 0;
  }
}

}  // namespace zeltim
