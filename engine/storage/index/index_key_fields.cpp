/*
 * Checks the key field list of an index definition against the fields of its table, and edits that
 * list. The walk resolves each number to a pseudo-field or a table field, then either adds its
 * bytes to the totals or records a finding and goes on. Removal works on one entry at a time, so a
 * caller working through the findings has to go from the last to the first, or the later positions
 * shift.
 */
#include "engine/storage/index/index_key_fields.h"

#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_table_layout.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

bool IsTextIndexType(const TFieldDefinition& Field) {
  return Field.DataType == dtString || (Field.DataType == dtBlob && Field.SubType == stMemo);
}

}  // namespace

const TFieldDefinition* FindFieldByNumber(const TIndexTableLayout& Layout, uint16_t FieldNum) {
  const uint16_t count = Layout.FieldCount();
  // With 65535 fields the counter wraps from 65535 to 0, still within count; the test for 0 ends
  // the loop then.
  for (uint16_t position = 1; position <= count && position != 0; ++position) {
    const TFieldDefinition* field = Layout.GetFieldDefinitionByPos(position);
    if (field != nullptr && field->FieldNum == FieldNum) return field;
  }
  return nullptr;
}

TKeyFieldWalk WalkKeyFields(const TIndexDefinition& Definition, const TIndexTableLayout& Layout,
                            bool TextIndex) {
  TKeyFieldWalk walk;
  // The pseudo-fields, so the full-text check can name their type.
  static const TFieldDefinition recordIDField = MakeRecordIDField();
  static const TFieldDefinition recordHashField = MakeRecordHashField();

  for (int32_t i = 0; i < MAX_KEY_FIELDS; ++i) {
    const uint16_t number = Definition.KeyFields[i];
    if (number == 0) {
      // Numbers 3, 0, 5, 0, 0 give a gap at position 1 and end at position 3. Numbers 3, 0, 0, 5
      // end at position 1, and the 5 is not looked at.
      if (i + 1 >= MAX_KEY_FIELDS || Definition.KeyFields[i + 1] == 0) break;
      walk.Findings.push_back({i, TKeyFieldFault::Gap, 0, nullptr});
      continue;
    }

    const TFieldDefinition* field = nullptr;
    int32_t bytes = 0;
    if (number == RECORD_ID_FIELD_NUM) {
      field = &recordIDField;
      bytes = RECORD_ID_KEY_BYTES;
    } else if (number == RECORD_HASH_FIELD_NUM) {
      field = &recordHashField;
      bytes = RECORD_HASH_KEY_BYTES;
    } else {
      field = FindFieldByNumber(Layout, number);
      // A BLOB passes here for the full-text index, because the type check below still has to tell
      // memos from other BLOBs.
      if (field == nullptr || (!TextIndex && field->DataType == dtBlob)) {
        walk.Findings.push_back({i, TKeyFieldFault::UnknownField, number, field});
        continue;
      }
      bytes = FieldKeySize(*field) + 1;
    }

    if (TextIndex && !IsTextIndexType(*field)) {
      walk.Findings.push_back({i, TKeyFieldFault::WrongType, number, field});
      continue;
    }
    walk.KeySize += bytes;
    ++walk.FieldCount;
  }
  return walk;
}

void RemoveKeyField(TIndexDefinition& Definition, int32_t Position) {
  if (Position < 0 || Position >= MAX_KEY_FIELDS) return;
  // A field's direction moves with it.
  for (int32_t i = Position; i + 1 < MAX_KEY_FIELDS; ++i) {
    Definition.KeyFields[i] = Definition.KeyFields[i + 1];
    Definition.KeyDescendingFields[i] = Definition.KeyDescendingFields[i + 1];
  }
  Definition.KeyFields[MAX_KEY_FIELDS - 1] = 0;
  Definition.KeyDescendingFields[MAX_KEY_FIELDS - 1] = false;
}

}  // namespace zeltim
