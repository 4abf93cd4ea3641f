// The cursor's fields a delimited file's columns stand for: each entry of a caller's list
// resolved to the visible field of its number, so that values are read and written with the
// cursor's own definition.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

struct TDelimitedColumn {
  // 0 for an empty entry: a column without a field.
  uint16_t FieldPos = 0;
  const TFieldDefinition* Field = nullptr;
};

// 9985 for an entry whose number names no visible field.
inline TDelimitedColumn ResolveDelimitedColumn(TDataCursor& Cursor,
                                               const std::optional<TFieldDefinition>& Entry) {
  if (!Entry.has_value()) return {};
  for (uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos) {
    const TFieldDefinition* field = Cursor.GetFieldDefinition(pos);
    if (field != nullptr && field->FieldNum == Entry->FieldNum) return {pos, field};
  }
  // Raises 9985: the visible fields are the ones searched above.
  Cursor.GetFieldDefinitionByNumber(Entry->FieldNum);
  return {};
}

}  // namespace zeltim
