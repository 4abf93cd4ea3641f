#include "app/data/register_fields.h"

#include <string_view>

#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/db/fields/field_classes.h"

namespace korvadin {

namespace {

constexpr TRegisterColumn REGISTER_COLUMNS[] = {
    {"REF_ID", zplat::ftAutoInc, 0},    {"SN", zplat::ftFloat, 0},
    {"YER", zplat::ftString, 100},      {"NOSU", zplat::ftString, 50},
    {"TARIH", zplat::ftDate, 0},        {"CINSI", zplat::ftString, 50},
    {"EKI", zplat::ftString, 50},       {"OZU", zplat::ftString, 90},
    {"CNO", zplat::ftString, 50},       {"DNO", zplat::ftString, 50},
    {"BIRIM_ADI", zplat::ftString, 35}, {"UYARI_TARIH", zplat::ftDate, 0}};

}  // namespace

std::span<const TRegisterColumn> RegisterTableColumns() { return REGISTER_COLUMNS; }

zplat::TField* AddRegisterField(zplat::TDataSet& DataSet, const TRegisterColumn& Column,
                                zplat::TFieldType Type) {
  zplat::TField* field = zplat::DefaultFieldClass(Type)(&DataSet);
  field->SetFieldName(Column.Name);
  if (Column.Size > 0) field->SetSize(Column.Size);
  field->SetDataSet(&DataSet);
  return field;
}

void AddRegisterFields(zplat::TDataSet& DataSet, zplat::TFieldType RecordNumberType) {
  for (const TRegisterColumn& column : REGISTER_COLUMNS) {
    const bool recordNumber = std::string_view(column.Name) == "REF_ID";
    AddRegisterField(DataSet, column, recordNumber ? RecordNumberType : column.Type)
        ->SetVisible(!recordNumber);
  }
}

}  // namespace korvadin
