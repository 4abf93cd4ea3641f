// Locate and Lookup: the search values written through the field objects into the dataset's
// temporary record buffer, which the cursor's locate reads as the search record and then
// fills with the record found.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "components/dataset/filter_state_scope.h"
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/db/components/database_error.h"
#include "platform/db/fields/string_field.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// The most key fields a locate takes.
constexpr size_t MAX_LOCATE_FIELDS = 128;

void WriteLocateValue(TField* Field, const TVariant& Value) {
  if (Value.IsClear()) {
    Field->Clear();
  } else if (Field->DataType() == ftLargeint) {
    Field->SetAsLargeInt(Value.AsInt64());
  } else if (dynamic_cast<TStringField*>(Field) != nullptr) {
    Field->SetAsString(Value.AsString());
  } else {
    Field->SetValue(Value);
  }
}

}  // namespace

bool TZELTIMDataSet::LocateRecord(const std::string& KeyFields, const TVariant& KeyValues,
                                  TLocateOptions Options) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.empty()) DatabaseError("No fields specified for locate");
  if (fields.size() > MAX_LOCATE_FIELDS) DatabaseError("Too many fields for locate");
  if (FHandle == nullptr) return false;

  uint8_t* buffer = TempBuffer();
  TFilterStateScope scope(*this, FFilterBuffer, buffer, TDataSetState::dsFilter);
  FHandle->ClearRecord(buffer);
  for (size_t i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    if (field->IsBlob())
      DatabaseErrorFmt("Blob field '%s' not allowed in locate or lookup", {field->FieldName()},
                       this);
    if (KeyValues.IsArray()) {
      WriteLocateValue(field, KeyValues[int(i)]);
    } else if (i == 0) {
      WriteLocateValue(field, KeyValues);
    }
  }
  uint16_t partialLength = 0;
  TField* last = fields.back();
  if ((Options & loPartialKey) != 0 && last->DataType() == ftString) {
    // The engine compares characters of its code page, not UTF-8 bytes.
    partialLength = uint16_t(Utf8ToAnsi(last->AsString()).size());
  }
  std::array<uint16_t, MAX_LOCATE_FIELDS> numbers{};
  for (size_t i = 0; i < fields.size(); ++i) {
    // A field the cursor lacks (a calculated one) is asked about first: the cursor's own
    // lookup would fail with its error instead of this one.
    const std::string name = Utf8ToAnsi(fields[i]->FieldName());
    const TFieldDefinition* def = FHandle->FieldExists(name)
                                      ? FHandle->GetPhysicalFieldDefinitionForFieldName(name)
                                      : nullptr;
    if (def == nullptr) DatabaseErrorFmt("Field '%s' not found", {fields[i]->FieldName()}, this);
    numbers[i] = def->FieldNum;
  }
  return FHandle->Locate(std::span<const uint16_t>(numbers.data(), fields.size()), buffer,
                         (Options & loCaseInsensitive) != 0, partialLength, buffer);
}

bool TZELTIMDataSet::Locate(const std::string& KeyFields, const TVariant& KeyValues,
                            TLocateOptions Options) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  if (!LocateRecord(KeyFields, KeyValues, Options)) return false;
  return ShowFoundRecord();
}

TVariant TZELTIMDataSet::Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                                const std::string& ResultFields) {
  if (!LocateRecord(KeyFields, KeyValues, 0)) return TVariant::Null();
  // The record found is in the temporary buffer; the active record stays where it was.
  uint8_t* buffer = TempBuffer();
  SetBufferRecordNumber(buffer, FHandle->RecordNumber());
  GetCalcFields(buffer);
  TFilterStateScope scope(*this, FFilterBuffer, buffer, TDataSetState::dsFilter);
  return FieldValues(ResultFields);
}

}  // namespace zeltim
