// The cursor's own copies of its visible field definitions: taken from the table at open or
// mapped in by a result table, looked up by position, number and name beside the table's
// physical definitions.
#include <algorithm>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

std::string CutText(std::string Text, size_t Length) {
  if (Text.size() > Length) Text.resize(Length);
  return Text;
}

bool SameFieldName(const std::string& A, const std::string& B) {
  return zplat::CompareNoCase(A, B) == 0;
}

}  // namespace

void TDataCursor::SetupFieldDefinitions() {
  FHasValidityChecks = false;
  FHasDefaultValues = false;
  FHasExpressionFields = false;
  FHasAutoIncFields = false;
  const uint16_t count = FDataTable->FieldCount();
  std::vector<TFieldDefinition> copies;
  copies.reserve(count);
  for (uint16_t position = 1; position <= count; ++position) {
    TFieldDefinition copy = *FDataTable->GetFieldDefinitionByPos(position);
    if (copy.DataType == dtInteger && copy.SubType == stAutoInc) FHasAutoIncFields = true;
    if (copy.Required || !copy.Minimum.empty() || !copy.Maximum.empty()) {
      FHasValidityChecks = true;
    }
    if (!copy.Default.empty()) FHasDefaultValues = true;
    if (!FResultSet) {
      copy.FieldOrigin = CutText(FTableName + "." + copy.FieldName, MAX_FIELD_ORIGIN_LENGTH);
      copy.OriginFieldNum = copy.FieldNum;
      copy.FieldDatabaseOrigin = CutText(FDataDirectory->Directory(), MAX_FIELD_ORIGIN_LENGTH);
    } else if (!FSourceTable) {
      copy.OriginFieldNum = copy.FieldNum;
    }
    copies.push_back(std::move(copy));
  }
  FFieldDefinitions = std::move(copies);
}

void TDataCursor::SetFieldMapping(std::span<const TFieldDefinition> Definitions) {
  if (Definitions.size() > MAX_FIELD_COUNT) RaiseCursorError(ZELTIM_FLDLIMIT);
  // The checks of new table definitions (names, duplicates, types, sizes) apply to a
  // mapping too, computed fields allowed; the mapping takes the completed copies.
  std::vector<TFieldDefinition> copies(Definitions.begin(), Definitions.end());
  VerifyFieldDefinitions(false, copies, true);

  // Computed fields follow the stored record, so a second mapping starts from the table's
  // record again. The size is summed wide: a mapping that does not fit the 16-bit record
  // size is refused rather than wrapped to a small buffer that every field would overrun.
  uint32_t recordSize = FIsOpen ? FDataTable->RecordSize() : FRecordSize;
  bool hasExpressionFields = false;
  for (TFieldDefinition& copy : copies) {
    if (!copy.ExpressionField) continue;
    hasExpressionFields = true;
    if (recordSize > UINT16_MAX) break;
    copy.Offset = static_cast<uint16_t>(recordSize);
    recordSize += uint32_t{copy.DataSize} + 1;
  }
  if (recordSize > UINT16_MAX) RaiseCursorError(ZELTIM_RECTOOBIG);

  // The copies refer to the mapper's expression trees; the cursor never frees them.
  FFieldDefinitions = std::move(copies);
  FFieldCount = static_cast<uint16_t>(FFieldDefinitions.size());
  FRecordSize = static_cast<uint16_t>(recordSize);
  FHasExpressionFields = hasExpressionFields;
  // The cursor's own records hold the computed fields too; the cache's records never do.
  for (TRecord* record : {FCurrentRecord.get(), FLastRecord.get(), FScratchRecord.get()}) {
    if (record != nullptr) record->SetSize(FRecordSize);
  }
}

// ---- Visible fields ----

TFieldDefinition* TDataCursor::GetFieldDefinition(uint16_t FieldNum) {
  if (FAlteringStructure) {
    for (TFieldDefinition& definition : FFieldDefinitions) {
      if (definition.FieldNum == FieldNum) return &definition;
    }
    return nullptr;
  }
  if (FieldNum < 1 || FieldNum > FFieldDefinitions.size()) return nullptr;
  return &FFieldDefinitions[FieldNum - 1];
}

TFieldDefinition* TDataCursor::GetFieldDefinitionByPos(uint16_t FieldIndex) {
  if (FieldIndex < 1 || FieldIndex > FFieldCount || FieldIndex > FFieldDefinitions.size()) {
    RaiseCursorError(ZELTIM_OUTOFRANGE, std::to_string(FieldIndex));
  }
  return &FFieldDefinitions[FieldIndex - 1];
}

TFieldDefinition* TDataCursor::GetFieldDefinitionByNumber(uint16_t FieldNum) {
  for (TFieldDefinition& definition : FFieldDefinitions) {
    if (definition.FieldNum == FieldNum) return &definition;
  }
  RaiseCursorError(ZELTIM_OUTOFRANGE, std::to_string(FieldNum));
}

TFieldDefinition* TDataCursor::GetFieldDefinitionByName(const std::string& NameOfField) {
  for (TFieldDefinition& definition : FFieldDefinitions) {
    if (SameFieldName(definition.FieldName, NameOfField)) return &definition;
  }
  RaiseCursorError(ZELTIM_OUTOFRANGE, NameOfField);
}

bool TDataCursor::FieldExists(const std::string& NameOfField) {
  return std::any_of(FFieldDefinitions.begin(), FFieldDefinitions.end(),
                     [&](const TFieldDefinition& definition) {
                       return SameFieldName(definition.FieldName, NameOfField);
                     });
}

void TDataCursor::UpdateFieldDefinitionByPos(uint16_t FieldIndex, const TFieldDefinition& Buffer) {
  *GetFieldDefinitionByPos(FieldIndex) = Buffer;
}

// ---- Physical fields ----

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinition(uint16_t FieldNum) {
  if (!FIsOpen) return nullptr;
  return FAlteringStructure ? FDataTable->GetFieldDefinitionByNumber(FieldNum)
                            : GetPhysicalFieldDefinitionByPos(FieldNum);
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByPos(uint16_t FieldIndex) {
  if (!FIsOpen || FieldIndex < 1 || FieldIndex > FDataTable->FieldCount()) return nullptr;
  return FDataTable->GetFieldDefinitionByPos(FieldIndex);
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByNumber(uint16_t FieldNum) {
  return FIsOpen ? FDataTable->GetFieldDefinitionByNumber(FieldNum) : nullptr;
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByName(const std::string& NameOfField) {
  return FIsOpen ? FDataTable->GetFieldDefinitionByName(NameOfField) : nullptr;
}

uint16_t TDataCursor::GetPhysicalFieldNumber(const std::string& NameOfField) {
  return FIsOpen ? FDataTable->GetFieldNumber(NameOfField) : 0;
}

void TDataCursor::UpdatePhysicalFieldDefinitionByPos(uint16_t FieldIndex,
                                                     const TFieldDefinition& Buffer) {
  if (FIsOpen) FDataTable->UpdateFieldDefinitionByPos(FieldIndex, Buffer);
}

TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionForFieldName(
    const std::string& NameOfField) {
  const TFieldDefinition* visible = GetFieldDefinitionByName(NameOfField);
  if (visible->OriginFieldNum == 0) return nullptr;
  return GetPhysicalFieldDefinitionByNumber(visible->OriginFieldNum);
}

TIndexDefinition* TDataCursor::GetIndexDefinition(uint8_t CurIndexPos) {
  return FIsOpen ? FDataTable->GetIndexDefinition(CurIndexPos) : nullptr;
}

uint8_t* TDataCursor::CurrentRecordBuffer() const {
  return FCurrentRecord != nullptr ? FCurrentRecord->Buffer() : nullptr;
}

}  // namespace zeltim
