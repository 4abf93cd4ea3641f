// What an existing index of the driver table saves a SELECT: COUNT(*) from the record count,
// MIN and MAX from one end of an index, and an ORDER BY that the index order already is. An
// index serves only when its order is the one asked: case-sensitive for MIN and MAX, and a
// string key only in the locale the query compares in.
#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// A string key orders by the table's locale, which LOCALE may have replaced for the query.
bool StringOrderDiffers(const TDataQuery& Query, TDataCursor& Cursor, uint16_t FieldNum) {
  const TFieldDefinition* field = Cursor.GetPhysicalFieldDefinitionByNumber(FieldNum);
  return field != nullptr && field->DataType == dtString && Query.LocaleIDSet() &&
         Query.LocaleID() != Cursor.LocaleID();
}

}  // namespace

bool TDataQuery::AnswerFromIndex() {
  FSimpleFunctionIndexPos = 0;
  if (!FSubQueries.empty() || FSourceTables.size() != 1 || FResultFields.size() != 1) {
    return false;
  }
  const TResultField& column = *FResultFields.front();
  // The record count answers COUNT(*), whatever indexes the table has.
  if (column.CountAll()) return true;
  const TResultCalculation calculation = column.CalculationType();
  if (calculation != TResultCalculation::rcMin && calculation != TResultCalculation::rcMax) {
    return false;
  }
  TSourceTable& driver = *FSourceTables.front();
  if (column.IsExpression() || column.SourceTable() != &driver || column.FieldNum() == 0) {
    return false;
  }
  TDataCursor& cursor = *driver.DataCursor();
  const uint16_t field = column.FieldNum();
  if (StringOrderDiffers(*this, cursor, field)) return false;
  uint8_t position = 0;
  // A case-insensitive index puts 'a' before 'Z': its ends are no MIN and MAX.
  if (!cursor.IndexAvailableForFields({&field, 1}, false, false, position)) return false;
  FSimpleFunctionIndexPos = position;
  return true;
}

void TDataQuery::OrderByMatchesIndex() {
  FOrderByExistingIndex = false;
  FOrderByIndexPos = 0;
  FOrderByContainsExpressions = false;
  if (FOrderByFields.empty() || FSourceTables.empty()) return;
  TSourceTable& driver = *FSourceTables.front();
  TDataCursor& cursor = *driver.DataCursor();
  TIndexDefinition wanted;
  bool differentOrder = false;
  for (size_t i = 0; i < FOrderByFields.size(); ++i) {
    const TOrderByField& item = *FOrderByFields[i];
    const uint16_t number = item.FieldNum();
    if (number < 1 || number > FResultFields.size() || i >= wanted.KeyFields.size()) return;
    const TResultField& column = *FResultFields[number - 1u];
    if (column.IsExpression()) {
      FOrderByContainsExpressions = true;
      return;
    }
    // An aggregate orders by its value, not by the field it reads.
    if (column.SourceTable() != &driver || column.FieldNum() == 0 ||
        column.CalculationType() != TResultCalculation::rcNone) {
      return;
    }
    wanted.KeyFields[i] = column.FieldNum();
    wanted.KeyDescendingFields[i] = item.Descending();
    if (item.Descending()) wanted.KeyDescending = true;
    if (StringOrderDiffers(*this, cursor, column.FieldNum())) differentOrder = true;
  }
  wanted.KeyCaseInsensitive = FOrderByCaseInsensitive;
  wanted.KeyFieldCount = static_cast<uint8_t>(FOrderByFields.size());
  if (!FMergeQueries.empty() || differentOrder) return;
  // The automatic order of an IN sub-select is searched in: its index must be that column's.
  const bool partial = !(FSubSelectType == TSubSelectType::stSubSelect && FAutoOrderedResult);
  const uint8_t indexCount = cursor.IndexCount();
  for (uint8_t slot = 0; slot <= indexCount; ++slot) {
    const TIndexDefinition* index = cursor.GetIndexDefinition(slot);
    if (index != nullptr && cursor.CompareIndexDefinitions(wanted, *index, partial, true)) {
      FOrderByExistingIndex = true;
      FOrderByIndexPos = slot;
      return;
    }
  }
}

}  // namespace zeltim
