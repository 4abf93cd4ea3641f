// Finding the source table of a column and the result column of a name, and the field
// callbacks through which the verifier binds the columns of every SQL clause.
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/records/field_definition.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

bool SameName(const std::string& A, const std::string& B) {
  return zplat::CompareNoCase(A, B) == 0;
}

// The query in whose text a column stands: the one its parser context names, else the
// callback's own.
TDataQuery* OwningQuery(void* ClientData, const TExpToken* FieldToken) {
  // A column inside a sub-select carries its own query, so it is looked up there even when the
  // callback was registered by the outer query.
  if (FieldToken->SourceObject() != nullptr) {
    return TDataQuery::FromSourceObject(FieldToken->SourceObject());
  }
  return TDataQuery::FromSourceObject(ClientData);
}

// Ties a column to the first source table that has it and copies the field's type into the token.
// On failure it returns false with the token unchanged.
bool BindSourceColumn(TDataQuery& Query, TExpToken* FieldToken) {
  uint16_t fieldNum = 0;
  TSourceTable* table =
      Query.FindSourceTable(FieldToken->SourceAlias(), FieldToken->FieldName(), fieldNum, false);
  // The number is tested too because FindSourceTable returns a table with number 0 for "*", which
  // stands for no single field and cannot be bound.
  if (table == nullptr || fieldNum == 0) return false;
  const TFieldDefinition* field = table->DataCursor()->GetPhysicalFieldDefinitionByNumber(fieldNum);
  if (field == nullptr) return false;
  FieldToken->SetDataSource(table);
  FieldToken->SetFieldNumber(fieldNum);
  // An unqualified column takes the alias of the table it was found in, so later steps see it as
  // if it had been written with that alias.
  FieldToken->SetSourceAlias(table->AliasName());
  FieldToken->SetDataType(field->DataType);
  FieldToken->SetSubType(field->SubType);
  FieldToken->SetDataSize(field->DataSize);
  FieldToken->SetDataDecimals(field->DataDecimals);
  return true;
}

// True only for the token that is the second argument of an IN or NOT IN over a sub-select. The
// comparison is by address, so an equal column on the other side of the operator does not qualify.
bool IsSubSelectColumn(const TExpToken* FieldToken) {
  const TExpToken* parent = FieldToken->UpperExpToken();
  return parent != nullptr && parent->TokenType() == etEXTBINARY &&
         (parent->TokenOperator() == eoSUBIN || parent->TokenOperator() == eoNOTSUBIN) &&
         parent->GetArgumentExpToken(1) == FieldToken;
}

}  // namespace

// Tables are tried in the order of FSourceTables and the first match wins, so an unqualified name
// present in two tables binds to the earlier one without an error. FieldNum is 0 whenever no
// single field was found, even if a table is returned.
TSourceTable* TDataQuery::FindSourceTable(const std::string& AliasName,
                                          const std::string& FieldName, uint16_t& FieldNum,
                                          bool AllowEmptyName) const {
  FieldNum = 0;
  // AllowEmptyName serves expression columns, which have no field of their own but still need a
  // source table; with no alias either, they get the first one.
  const bool wholeTable = FieldName == "*" || (AllowEmptyName && FieldName.empty());
  for (const auto& table : FSourceTables) {
    if (!AliasName.empty() && !SameName(table->AliasName(), AliasName)) continue;
    if (wholeTable) return table.get();
    const uint16_t number = table->FindField(FieldName);
    if (number != 0) {
      FieldNum = number;
      return table.get();
    }
    // The alias matched but the table lacks the field, so the search ends here instead of trying
    // further tables.
    if (!AliasName.empty()) return nullptr;
  }
  return nullptr;
}

// Used for COUNT(*), which needs a table but no field. Without an alias it counts the master
// table.
TSourceTable* TDataQuery::FindSourceTableByAlias(const std::string& AliasName) const {
  if (AliasName.empty()) return MasterSourceTable();
  for (const auto& table : FSourceTables) {
    if (SameName(table->AliasName(), AliasName)) return table.get();
  }
  return nullptr;
}

// Returns the first match in select-list order, hidden columns included. ResultNum is written only
// on success, and it is meaningful only after the columns have been numbered.
TResultField* TDataQuery::FindResultField(bool AllowAggregates, const std::string& FieldName,
                                          uint16_t& ResultNum, const std::string& AliasName) const {
  for (const auto& column : FResultFields) {
    const bool aggregate = column->CalculationType() != TResultCalculation::rcNone;
    const bool sourceAllowed = AllowAggregates || !aggregate;
    bool found = false;
    // A qualified name is compared with the source alias and field, so an AS name cannot be
    // reached through a table alias.
    if (!AliasName.empty()) {
      found = sourceAllowed && SameName(column->AliasName(), AliasName) &&
              SameName(column->FieldName(), FieldName);
    } else {
      // An unqualified name matches either the source field or the result name. AllowAggregates
      // limits only the first way: an aggregate can be found by its result name even when it is
      // false. An earlier column's field name wins over a later column's AS name.
      found = (sourceAllowed && !column->FieldName().empty() &&
               SameName(column->FieldName(), FieldName)) ||
              SameName(column->ResultName(), FieldName);
    }
    if (found) {
      ResultNum = column->ResultNum();
      return column.get();
    }
  }
  return nullptr;
}

// Compares whole expressions instead of names. The given expression must have been verified first,
// since types take part in the comparison, and the columns must have been resolved, since CountAll
// and the alias are set then.
TResultField* TDataQuery::FindResultFieldByExpression(const TExpToken* Expression) const {
  // A COUNT(*) column is resolved apart from the other columns and its call is never
  // type-checked, so its tokens carry no types to compare: it matches by its table alone.
  const TExpToken* argument =
      Expression->TokenOperator() == eoCOUNT ? Expression->GetArgumentExpToken(0) : nullptr;
  const bool countAll =
      argument != nullptr && argument->TokenType() == etFIELD && argument->FieldName() == "*";
  for (const auto& column : FResultFields) {
    if (countAll) {
      // COUNT(*) takes the first count-all column of any table, while COUNT(o.*) needs one whose
      // table alias is o.
      if (column->CountAll() && (argument->SourceAlias().empty() ||
                                 SameName(argument->SourceAlias(), column->AliasName())))
        return column.get();
      continue;
    }
    if (SameExpTokens(column->ExpressionTokens(), Expression)) return column.get();
  }
  return nullptr;
}

// Callback for the select list: every column there must come from a source table of the query it
// stands in.
bool TDataQuery::VerifySelectField(void* ClientData, TExpToken* FieldToken) {
  return BindSourceColumn(*OwningQuery(ClientData, FieldToken), FieldToken);
}

// Callback for conditions. Ordinary columns bind to a source table; the column that represents an
// IN sub-select takes its type and number from that sub-query's first result column.
bool TDataQuery::VerifyConditionField(void* ClientData, TExpToken* FieldToken) {
  if (!IsSubSelectColumn(FieldToken)) {
    return BindSourceColumn(*OwningQuery(ClientData, FieldToken), FieldToken);
  }
  TDataQuery& subQuery = *FromSourceObject(FieldToken->SourceObject());
  // A sub-query without result columns offers nothing to compare with.
  if (subQuery.FResultFields.empty()) return false;
  TResultField& first = *subQuery.FResultFields.front();
  // With a live result the column is described by its source table, so the number is the physical
  // field number there and not the position in the select list.
  if (subQuery.IsLiveResult()) {
    // A temporary token does the binding, so that only types, number and alias reach the real
    // token and its data source and field name stay as they were.
    TExpToken probe;
    probe.SetFieldName(first.FieldName());
    probe.SetSourceAlias(first.AliasName());
    if (!BindSourceColumn(subQuery, &probe)) return false;
    FieldToken->SetDataType(probe.DataType());
    FieldToken->SetSubType(probe.SubType());
    FieldToken->SetDataSize(probe.DataSize());
    FieldToken->SetDataDecimals(probe.DataDecimals());
    FieldToken->SetFieldNumber(probe.FieldNumber());
    FieldToken->SetSourceAlias(probe.SourceAlias());
    return true;
  }
  // Otherwise the column is addressed in the sub-query's result, by result name and number, so the
  // sub-query's select list must be resolved before this runs.
  FieldToken->SetSourceAlias(first.AliasName());
  FieldToken->SetFieldNumber(first.ResultNum());
  FieldToken->SetFieldName(first.ResultName());
  FieldToken->SetDataType(first.ResultDataType());
  FieldToken->SetSubType(first.ResultSubType());
  FieldToken->SetDataSize(first.ResultDataSize());
  FieldToken->SetDataDecimals(first.ResultDataDecimals());
  return true;
}

// Callback for the first HAVING pass. A field directly under an aggregate call is bound to its
// source table; other fields are accepted as they stand, because the second pass looks up what is
// left in the tree among the result columns.
bool TDataQuery::VerifyAggregateArgumentField(void* ClientData, TExpToken* FieldToken) {
  const TExpToken* parent = FieldToken->UpperExpToken();
  if (parent == nullptr || !IsAggregateToken(parent)) return true;
  return BindSourceColumn(*OwningQuery(ClientData, FieldToken), FieldToken);
}

// Callback for the second HAVING pass. Aggregates are allowed in the search, as the replaced calls
// refer to them by result name.
bool TDataQuery::VerifyResultField(void* ClientData, TExpToken* FieldToken) {
  TDataQuery& query = *OwningQuery(ClientData, FieldToken);
  uint16_t resultNum = 0;
  TResultField* column =
      query.FindResultField(true, FieldToken->FieldName(), resultNum, FieldToken->SourceAlias());
  if (column == nullptr) return false;
  FieldToken->SetFieldNumber(resultNum);
  // The number now counts result columns, so a source table left on the token would give it the
  // wrong meaning.
  FieldToken->SetDataSource(nullptr);
  FieldToken->SetDataType(column->ResultDataType());
  FieldToken->SetSubType(column->ResultSubType());
  FieldToken->SetDataSize(column->ResultDataSize());
  FieldToken->SetDataDecimals(column->ResultDataDecimals());
  return true;
}

}  // namespace zeltim
