#include "app/data/register_fields.h"

#include <string_view>

#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/db/fields/field_classes.h"

namespace korvadin {

namespace {

struct TRegisterColumn {
  const char* Name;
  zplat::TFieldType Type;
  int Size;
};

// As the register's creation script defines the columns.
constexpr TRegisterColumn REGISTER_COLUMNS[] = {
    {"REF_ID", zplat::ftAutoInc, 0},    {"SN", zplat::ftFloat, 0},
    {"YER", zplat::ftString, 100},      {"NOSU", zplat::ftString, 50},
    {"TARIH", zplat::ftDate, 0},        {"CINSI", zplat::ftString, 50},
    {"EKI", zplat::ftString, 50},       {"OZU", zplat::ftString, 90},
    {"CNO", zplat::ftString, 50},       {"DNO", zplat::ftString, 50},
    {"BIRIM_ADI", zplat::ftString, 35}, {"UYARI_TARIH", zplat::ftDate, 0}};

}  // namespace

void AddRegisterFields(zplat::TDataSet& DataSet, zplat::TFieldType RecordNumberType) {
  for (const TRegisterColumn& column : REGISTER_COLUMNS) {
    const bool recordNumber = std::string_view(column.Name) == "REF_ID";
    zplat::TField* field =
        zplat::DefaultFieldClass(recordNumber ? RecordNumberType : column.Type)(&DataSet);
    field->SetFieldName(column.Name);
    if (column.Size > 0) field->SetSize(column.Size);
    field->SetVisible(!recordNumber);
    field->SetDataSet(&DataSet);
  }
}

}  // namespace korvadin
