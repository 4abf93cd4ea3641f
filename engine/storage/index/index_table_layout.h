// What an index file needs of its table besides what every block cache needs: the page size
// and the field definitions, both kept by the table's data file. The shared open table
// implements it.
#pragma once

#include <cstdint>

namespace zeltim {

struct TFieldDefinition;

class TIndexTableLayout {
 public:
  // Bytes of one index page, header included.
  virtual int32_t IndexPageSize() const = 0;
  virtual uint16_t FieldCount() const = 0;
  // The definition of the field at FieldIndex, 1 to FieldCount; nullptr for any other.
  virtual const TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex) const = 0;

 protected:
  ~TIndexTableLayout() = default;
};

}  // namespace zeltim
