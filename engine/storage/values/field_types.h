// The codes of the field data types and their subtypes, as stored in field definitions,
// function definitions and expression nodes. Codes 0, 13, 14, 16 and 17 are no field types.
#pragma once

#include <cstdint>

namespace zeltim {

enum TFieldDataType : uint8_t {
  dtString = 1,
  dtDate = 2,
  dtBlob = 3,
  dtBoolean = 4,
  dtSmallInt = 5,
  dtInteger = 6,
  dtFloat = 7,
  dtBCD = 8,
  dtBytes = 9,
  dtTime = 10,
  dtTimestamp = 11,
  dtWord = 12,
  dtVarBytes = 15,
  dtLargeInt = 18,
};

// Subtypes refine a data type; 0 is the plain type.
enum TFieldSubType : uint8_t {
  stNone = 0,
  stCurrency = 21,     // Float
  stMemo = 22,         // BLOB holding text
  stGraphic = 26,      // BLOB
  stAutoInc = 29,      // Integer filled from the table's counter
  stFixedChar = 31,    // String
  stWideChar = 32,     // String of two-byte characters
  stGUID = 50,         // String holding a 38-character GUID text
  stRecordHash = 100,  // Bytes: the record hash pseudo-field
};

// Whether a code names one of the field data types above.
inline bool IsFieldType(uint8_t DataType) {
  switch (DataType) {
    case dtString:
    case dtDate:
    case dtBlob:
    case dtBoolean:
    case dtSmallInt:
    case dtInteger:
    case dtFloat:
    case dtBCD:
    case dtBytes:
    case dtTime:
    case dtTimestamp:
    case dtWord:
    case dtVarBytes:
    case dtLargeInt:
      return true;
    default:
      return false;
  }
}

}  // namespace zeltim
