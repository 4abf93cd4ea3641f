// A stand-in for the open table that owns an index file, for tests of the index file on its
// own: the stand-in file owner's names, cipher and state, and the page size and field
// definitions the index file reads from the table's data file.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/index/index_table_layout.h"
#include "engine/storage/records/field_definition.h"
#include "tests/support/stand_in_file_owner.h"

namespace zeltim::test {

class TStandInIndexOwner : public TStandInFileOwner<>, public TIndexTableLayout {
 public:
  int32_t IndexPageSize() const override { return PageSize; }
  uint16_t FieldCount() const override { return static_cast<uint16_t>(Fields.size()); }
  const TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex) const override {
    if (FieldIndex < 1 || FieldIndex > Fields.size()) return nullptr;
    return &Fields[FieldIndex - 1];
  }

  int32_t PageSize = 1024;
  // Field n at place n - 1.
  std::vector<TFieldDefinition> Fields;
};

}  // namespace zeltim::test
