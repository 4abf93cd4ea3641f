// The walk over an index definition's key fields that the header check and repair make: it
// finds the fields in the table, adds up the key size they take and reports every entry that
// names no usable field.
#pragma once

#include <cstdint>
#include <vector>

namespace zeltim {

struct TFieldDefinition;
struct TIndexDefinition;
class TIndexTableLayout;

enum class TKeyFieldFault : uint8_t {
  Gap,           // a 0 with a field number after it
  UnknownField,  // no field of the table has the number, or (outside the full-text index)
                 // it is a BLOB field
  WrongType,     // in the full-text index: a field that is neither a string nor a memo
};

struct TKeyFieldFinding {
  int32_t Position = 0;  // 0-based entry of KeyFields
  TKeyFieldFault Fault = TKeyFieldFault::Gap;
  uint16_t FieldNum = 0;
  const TFieldDefinition* Field = nullptr;  // the field found, for WrongType
};

struct TKeyFieldWalk {
  // Key bytes of the usable fields (flag byte and key form each), without any record-ID
  // tail, and how many there are.
  int32_t KeySize = 0;
  int32_t FieldCount = 0;
  // In list order. Removing these entries leaves a list that walks with no finding and the
  // same KeySize and FieldCount.
  std::vector<TKeyFieldFinding> Findings;
};

// Walks KeyFields from the first entry: a 0 ends the list when the entry after it is 0 too
// (or it is the last entry), and is a gap otherwise; 0xFFFF (record ID) takes 5 bytes,
// 0xFFFE (record hash) 17, a field of the table its key size + 1. TextIndex applies the rules
// of the full-text index: string and memo fields only, and no key size.
TKeyFieldWalk WalkKeyFields(const TIndexDefinition& Definition, const TIndexTableLayout& Layout,
                            bool TextIndex);

// The field of the table with FieldNum (positions 1 to FieldCount); nullptr when none has it.
const TFieldDefinition* FindFieldByNumber(const TIndexTableLayout& Layout, uint16_t FieldNum);

// Removes entry Position of KeyFields (and of KeyDescendingFields): the later entries move
// down one and the last becomes 0.
void RemoveKeyField(TIndexDefinition& Definition, int32_t Position);

}  // namespace zeltim
