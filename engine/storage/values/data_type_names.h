// The field data types by code and subtype, each with the name the type checker's messages
// give it and the word SQL writes it with: the one list that the SQL text of a type, the SQL
// type words and the checker's type lists are read from.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zeltim {

// What SQL writes after a type's word.
enum class TSQLSize : uint8_t {
  None,
  Length,  // "(" length ")"
  Scale,   // "(0," scale ")"
};

struct TDataTypeName {
  uint8_t DataType;
  uint8_t SubType;
  std::string_view Name;  // empty for the one type the messages never name (wide strings)
  std::string_view SQLWord;
  TSQLSize SQLSize = TSQLSize::None;
};

// Every data type and subtype that names a type of its own, in the order of the codes.
std::span<const TDataTypeName> DataTypeNameList();

// The entry of the pair; a subtype without an entry of its own takes its type's entry with
// no subtype. Null for a code that is no field type.
const TDataTypeName* FindDataTypeName(uint8_t DataType, uint8_t SubType);

// Whether the type's subtypes name types of their own (String, BLOB, Integer, Float); the
// subtype of any other type is left out of its name.
bool HasNamedSubTypes(uint8_t DataType);

}  // namespace zeltim
