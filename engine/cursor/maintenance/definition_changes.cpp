// What a new set of definitions changes for a table being restructured, and the steps that
// store definitions and the data header on the open table: comparing field and index
// definitions, giving fields their positions as numbers, and rewriting slots in place.
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// The record ID and the record hash can be key fields without an entry among the field
// definitions, so every lookup by number has to let these two pass first.
bool IsPseudoFieldNumber(uint16_t FieldNum) {
  return FieldNum == RECORD_ID_FIELD_NUM || FieldNum == RECORD_HASH_FIELD_NUM;
}

const TFieldDefinition* FindByNumber(std::span<const TFieldDefinition> Fields, uint16_t FieldNum) {
  for (const TFieldDefinition& field : Fields) {
    if (field.FieldNum == FieldNum) return &field;
  }
  return nullptr;
}

}  // namespace

// Compares the members that bear on a field's stored values and its checks. The field number is
// one of them, while a difference in FieldName alone is not looked at and leaves the answer false.
bool TDataCursor::FieldDefinitionChanged(const TFieldDefinition& Current,
                                         const TFieldDefinition& New) {
  if (Current.FieldNum != New.FieldNum || Current.DataType != New.DataType ||
      Current.DataSize != New.DataSize || Current.DataDecimals != New.DataDecimals ||
      Current.Required != New.Required || Current.CharCase != New.CharCase ||
      Current.Compression != New.Compression) {
    return true;
  }
  if (zplat::CompareNoCase(Current.Default, New.Default) != 0 ||
      zplat::CompareNoCase(Current.Minimum, New.Minimum) != 0 ||
      zplat::CompareNoCase(Current.Maximum, New.Maximum) != 0) {
    return true;
  }
  // Numbers already stored must reach the table's counter; a counter given up changes no
  // stored value.
  return New.SubType == stAutoInc && Current.SubType == stNone;
}

// An index counts as changed when its own settings differ, when a key field or its direction
// differs, or when the definition of one of its key fields has changed. Numbers in New are looked
// up in FieldDefinitions, those of Current in the open table.
bool TDataCursor::IndexDefinitionChanged(const TIndexDefinition& Current,
                                         const TIndexDefinition& New,
                                         std::span<const TFieldDefinition> FieldDefinitions) {
  // Every key field is checked before any answer, so that a wrong number is raised whatever
  // else differs.
  for (int32_t i = 0; i < MAX_KEY_FIELDS && New.KeyFields[i] != 0; ++i) {
    const uint16_t number = New.KeyFields[i];
    // With fields 1 to 5 defined, key fields 2 and 9 raise ZELTIM_OUTOFRANGE for "9", even where
    // KeySize differs already.
    if (!IsPseudoFieldNumber(number) && FindByNumber(FieldDefinitions, number) == nullptr) {
      RaiseCursorError(ZELTIM_OUTOFRANGE, std::to_string(number));
    }
  }
  // IndexName is not compared, so a new name alone does not make the index a changed one.
  if (Current.KeySize != New.KeySize || Current.KeyFieldCount != New.KeyFieldCount ||
      Current.KeyCaseInsensitive != New.KeyCaseInsensitive || Current.KeyUnique != New.KeyUnique ||
      Current.KeyCompressionType != New.KeyCompressionType ||
      Current.NoKeyStatistics != New.NoKeyStatistics) {
    return true;
  }
  for (int32_t i = 0; i < MAX_KEY_FIELDS && New.KeyFields[i] != 0; ++i) {
    const uint16_t number = New.KeyFields[i];
    if (Current.KeyFields[i] != number ||
        Current.KeyDescendingFields[i] != New.KeyDescendingFields[i]) {
      return true;
    }
    // A pseudo field has no definition to compare; without this step the lookup below would give a
    // null pointer to dereference.
    if (IsPseudoFieldNumber(number)) continue;
    // The table's fields are numbered by their positions.
    const TFieldDefinition* current = FDataTable->GetFieldDefinitionByPos(number);
    // FindByNumber can be dereferenced here because the first loop has already raised for any
    // number it does not find. A position the table does not have counts as a change.
    if (current == nullptr ||
        FieldDefinitionChanged(*current, *FindByNumber(FieldDefinitions, number))) {
      return true;
    }
  }
  return false;
}

// Key fields are rewritten while the field definitions still carry their old numbers. With fields
// numbered 1, 3, 4 at positions 1, 2, 3, a key on field 3 becomes 2 and one on field 4 becomes 3.
// Were the fields renumbered first, the key on 3 would find the field at position 3 instead.
void TDataCursor::RenumberFields() {
  const auto renumberKeys = [this](uint8_t Slot) {
    const TIndexDefinition* stored = FDataTable->GetIndexDefinition(Slot);
    if (stored == nullptr) return;
    // The numbers are changed in a copy, which is then stored whole through UpdateIndexDefinition.
    TIndexDefinition definition = *stored;
    for (int32_t i = 0; i < MAX_KEY_FIELDS && definition.KeyFields[i] != 0; ++i) {
      if (IsPseudoFieldNumber(definition.KeyFields[i])) continue;
      const TFieldDefinition* field =
          FDataTable->GetFieldDefinitionByNumber(definition.KeyFields[i]);
      // The lookup leaves the field's position in FieldPos.
      if (field != nullptr) definition.KeyFields[i] = field->FieldPos;
    }
    UpdateIndexDefinition(Slot, definition);
  };
  const uint8_t count = FDataTable->IndexCount();
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= count; ++slot) renumberKeys(slot);
  // The full-text index has a slot of its own, which the loop up to the index count does not
  // serve.
  renumberKeys(TEXT_INDEX_POS);

  const uint16_t fieldCount = FDataTable->FieldCount();
  for (uint16_t position = 1; position <= fieldCount; ++position) {
    TFieldDefinition field = *FDataTable->GetFieldDefinitionByPos(position);
    field.FieldNum = position;
    FDataTable->UpdateFieldDefinitionByPos(position, field);
  }
  // The cursor's field definitions and key definition were taken before the new numbers were
  // stored, so both are taken again.
  SetupFieldDefinitions();
  LoadKeyDefinition();
}

void TDataCursor::SetIndexDefinition(uint8_t CurIndexPos, const TIndexDefinition& Buffer) {
  FDataTable->SetIndexDefinition(CurIndexPos, &Buffer);
  // Only a write to the slot the cursor is ordered by makes its loaded key definition stale; other
  // slots leave it as it is.
  if (CurIndexPos == FIndexPos) LoadKeyDefinition();
}

void TDataCursor::UpdateIndexDefinition(uint8_t CurIndexPos, const TIndexDefinition& Buffer) {
  FDataTable->UpdateIndexDefinition(CurIndexPos, &Buffer);
  if (CurIndexPos == FIndexPos) LoadKeyDefinition();
}

void TDataCursor::UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                                   uint16_t NewUserMinorVersion, int32_t NewLastAutoIncValue,
                                   int32_t NewBlobBlockSize, int32_t NewIndexPageSize,
                                   const std::string& NewDescription,
                                   const std::string& NewPassword, bool NewEncrypted) {
  // The table takes the encryption flag before the password and the index page size before the
  // BLOB block size, unlike this method. The two sizes have the same type, so the compiler would
  // not notice them swapped.
  FDataTable->UpdateDataHeader(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                               NewPassword, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                               NewLastAutoIncValue);
}

}  // namespace zeltim
