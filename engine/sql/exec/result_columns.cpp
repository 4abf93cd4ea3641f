// The field definitions SELECT columns get in a result table or a live result's mapping.
#include "engine/sql/exec/result_columns.h"

#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Text of exactly Capacity bytes stays whole; only a longer one loses its end.
std::string Cut(const std::string& Text, size_t Capacity) {
  return Text.size() > Capacity ? Text.substr(0, Capacity) : Text;
}

void NameAsColumn(const TResultField& Column, TFieldDefinition& Field) {
  Field.FieldNum = Column.ResultNum();
  Field.FieldName = Cut(Column.ResultName(), FIELD_NAME_CAPACITY);
  Field.Hidden = Column.IsHidden();
}

}  // namespace

bool IsPlainResultColumn(const TResultField& Column) {
  // Field number 0 stands for no source field, so such a column is refused even when it has a
  // source table.
  return !Column.IsExpression() && Column.CalculationType() == TResultCalculation::rcNone &&
         Column.SourceTable() != nullptr && Column.FieldNum() != 0;
}

void SetColumnOrigin(const TResultField& Column, TFieldDefinition& Field) {
  const TSourceTable* table = Column.SourceTable();
  // For an expression or a column without a source table, the origin members of Field stay as the
  // caller passed them.
  if (Column.IsExpression() || table == nullptr) return;
  const TFieldDefinition* source =
      table->DataCursor() != nullptr
          ? table->DataCursor()->GetPhysicalFieldDefinitionByNumber(Column.FieldNum())
          : nullptr;
  // Without a cursor, or with a field number the table does not know, the name the column itself
  // carries is used.
  const std::string fieldName = source != nullptr ? source->FieldName : Column.FieldName();
  Field.FieldOrigin = Cut(table->TableName() + "." + fieldName, MAX_FIELD_ORIGIN_LENGTH);
  Field.OriginFieldNum = Column.FieldNum();
  if (const TDataDirectory* directory = table->DataDirectory()) {
    Field.FieldDatabaseOrigin = Cut(directory->Name(), MAX_FIELD_ORIGIN_LENGTH);
  }
}

// Dereferences the source table unchecked, so call it only for a column that has one, as
// IsPlainResultColumn tests. When the field definition can't be found the result is a
// ResultTypeField, which has no origin set.
TFieldDefinition SourceFieldCopy(const TResultField& Column) {
  TDataCursor* cursor = Column.SourceTable()->DataCursor();
  const TFieldDefinition* source =
      cursor != nullptr ? cursor->GetPhysicalFieldDefinitionByNumber(Column.FieldNum()) : nullptr;
  if (source == nullptr) return ResultTypeField(Column);
  TFieldDefinition field = *source;
  // The struct copy took over the source's expression members; they are reset so that the result
  // field counts as a stored value and does not point to the source's tokens.
  field.ExpressionField = false;
  field.ExpressionTokens = nullptr;
  NameAsColumn(Column, field);
  SetColumnOrigin(Column, field);
  return field;
}

TFieldDefinition ResultTypeField(const TResultField& Column) {
  TFieldDefinition field;
  NameAsColumn(Column, field);
  field.DataType = Column.ResultDataType();
  field.SubType = Column.ResultSubType();
  const uint16_t size = Column.ResultDataSize();
  switch (field.DataType) {
    // The data size includes one byte beyond the text: size 21 gives length 20, and a wide string
    // of size 41 gives (41 - 1) / 2 = 20. Sizes 0 and 1 give 0, which keeps size - 1 from going
    // below zero.
    case dtString:
      // A wide string keeps two bytes a character.
      field.Length = static_cast<uint16_t>(
          size > 1 ? (field.SubType == stWideChar ? (size - 1) / 2 : size - 1) : 0);
      break;
    case dtBytes:
    case dtVarBytes:
      field.Length = size;
      break;
    case dtBCD:
      field.Decimals = Column.ResultDataDecimals();
      break;
    default:
      break;
  }
  return field;
}

}  // namespace zeltim
