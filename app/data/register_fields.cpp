/*
 * Holds one constant table of register columns and turns it into the fields of a dataset.
 * RegisterTableColumns hands the table out as a span, which stays valid because the array has
 * static storage. AddRegisterFields walks the same array in order and calls AddRegisterField once
 * per entry, putting the caller's type in place of the table's for REF_ID alone.
 */
#include "app/data/register_fields.h"

#include <string_view>

#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/db/fields/field_classes.h"

namespace korvadin {

namespace {

using zplat::ftAutoInc, zplat::ftDate, zplat::ftFloat, zplat::ftString;

// The unit the document came from or went to: its title and label are the register's own.
constexpr TRegisterText UNIT = {"Geldiği Birim", "Gittiği Birim"};

// Each row gives name, type, size, grid width, title, label and record-view flag. YER has size
// 100, grid width 55 and two titles but one label, so its label reads "Geldiği Yer" in both
// registers.
constexpr TRegisterColumn REGISTER_COLUMNS[] = {
    {"REF_ID", ftAutoInc, 0, 0, {}, {}, false},
    {"SN", ftFloat, 0, 10, {"Sıra No"}, {}, true},
    {"YER", ftString, 100, 55, {"Geldiği Yer", "Gittiği Yer"}, {"Geldiği Yer"}, true},
    {"NOSU", ftString, 50, 13, {"No"}, {}, true},
    {"TARIH", ftDate, 0, 10, {"Tarihi"}, {"Tarihi"}, true},
    {"CINSI", ftString, 50, 20, {"Cinsi"}, {"Cinsi"}, true},
    {"EKI", ftString, 50, 20, {"Eki"}, {"Eki"}, true},
    {"OZU", ftString, 90, 50, {"Özü"}, {"Özü"}, true},
    {"CNO", ftString, 50, 10, {"Cevap No"}, {"Cevap No"}, true},
    {"DNO", ftString, 50, 10, {"Dosya No"}, {"Dosya No"}, true},
    {"BIRIM_ADI", ftString, 35, 35, UNIT, UNIT, true},
    {"UYARI_TARIH", ftDate, 0, 10, {"Uyarı Tarihi"}, {"Uyarı Tarihi"}, false}};

}  // namespace

std::span<const TRegisterColumn> RegisterTableColumns() { return REGISTER_COLUMNS; }

zplat::TField* AddRegisterField(zplat::TDataSet& DataSet, const TRegisterColumn& Column,
                                zplat::TFieldType Type) {
  zplat::TField* field = zplat::DefaultFieldClass(Type)(&DataSet);
  field->SetFieldName(Column.Name);
  // Size 0, as for the dates, leaves the size the field class starts with.
  if (Column.Size > 0) field->SetSize(Column.Size);
  field->SetDataSet(&DataSet);
  return field;
}

void AddRegisterFields(zplat::TDataSet& DataSet, zplat::TFieldType RecordNumberType) {
  for (const TRegisterColumn& column : REGISTER_COLUMNS) {
    // The string_view makes this a comparison of characters; two const char* would compare
    // addresses.
    const bool recordNumber = std::string_view(column.Name) == "REF_ID";
    AddRegisterField(DataSet, column, recordNumber ? RecordNumberType : column.Type)
        ->SetVisible(!recordNumber);
  }
}

}  // namespace korvadin
