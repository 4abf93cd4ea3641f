// The field and index definitions of the tables the tests make by hand: fields by name, type
// and length, numbered and laid out one after another, and indexes on one field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"

namespace zeltim::test {

// A field of the type with its data size; its number and offset are set by LaidOut.
inline TFieldDefinition SampleField(const std::string& Name, uint8_t DataType, uint8_t SubType = 0,
                                    uint16_t Length = 0) {
  TFieldDefinition field;
  field.FieldName = Name;
  field.DataType = DataType;
  field.SubType = SubType;
  field.Length = Length;
  CalcFieldDataSize(field);
  return field;
}

// Fields numbered from 1 and laid out one after another from the record header on, each
// value after its flag byte.
inline std::vector<TFieldDefinition> LaidOut(std::vector<TFieldDefinition> Fields) {
  uint16_t offset = RECORD_HEADER_SIZE;
  for (size_t i = 0; i < Fields.size(); ++i) {
    Fields[i].FieldNum = static_cast<uint16_t>(i + 1);
    Fields[i].Offset = offset;
    offset = static_cast<uint16_t>(offset + Fields[i].DataSize + 1);
  }
  return Fields;
}

// An index on field Field alone; KeySize counts the flag byte and, for a non-unique index,
// the record ID that makes each key unique.
inline TIndexDefinition OneFieldIndex(const std::string& Name, uint16_t Field, uint16_t KeySize,
                                      bool Unique, bool Descending = false) {
  TIndexDefinition index;
  index.IndexName = Name;
  index.KeyUnique = Unique;
  index.KeyDescending = Descending;
  index.KeyFieldCount = 1;
  index.KeyFields[0] = Field;
  index.KeyDescendingFields[0] = Descending;
  index.KeySize = KeySize;
  return index;
}

}  // namespace zeltim::test
