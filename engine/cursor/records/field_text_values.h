// The texts a field definition carries (its default, minimum and maximum) read as native
// values of the field's type, and the comparison of two native values of one field, which
// record initialisation and the validity checks share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/storage/records/field_definition.h"

namespace zeltim {

// What a field text is read for.
enum class TFieldTextUse {
  // A default: stored in the field, so a DECIMAL keeps the field's decimals, and
  // CURRENT_GUID gives a new GUID text.
  Default,
  // A minimum or maximum: only compared, so a DECIMAL keeps all four decimals of its
  // currency value, and a string is the text as written.
  Limit,
};

// Fills Value with the native bytes Text stands for in Field (DataSize bytes; a string
// yields its text and a terminating zero, whatever its length). The words CURRENT_DATE,
// CURRENT_TIME and CURRENT_TIMESTAMP (any case) are read at the moment of the call, for
// limits as for defaults. False, Value empty, for the types that take no such text: BLOB,
// BYTES, VARBYTES and codes that are no type. A text that does not read throws the
// conversion exception.
bool FieldTextToNative(const TFieldDefinition& Field, std::string_view Text, TFieldTextUse Use,
                       std::vector<uint8_t>& Value);

// -1, 0 or 1 for two native values of Field: strings by the locale's collation, case-
// sensitively and whole; BOOLEAN with FALSE below TRUE; numbers, dates and times by value,
// DECIMAL through its currency value. Types FieldTextToNative refuses compare equal.
int CompareFieldValues(const TFieldDefinition& Field, const uint8_t* Value1, const uint8_t* Value2,
                       int32_t LocaleID);

}  // namespace zeltim
