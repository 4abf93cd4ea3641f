// The target columns and values of INSERT and UPDATE: columns tied to the target table and
// "*" expanded into its fields, their count matched with the values, the values type-checked
// against them, and the values an INSERT takes from its SELECT.
#include <memory>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

constexpr const char* ONLY_TARGET_COLUMNS =
    "Only columns from the table being updated can be assigned a value";

// Gives the column and its token the same binding. VerifyUpdateValues reads the type from the
// column but hands the token to CheckArgumentTypes, so a field set on one side only would make
// those checks disagree. The column must already have its token when this is called.
void BindTargetColumn(TUpdateField& Column, TSourceTable& Target, const TFieldDefinition& Field) {
  Column.SetSourceTable(&Target);
  Column.SetAliasName(Target.AliasName());
  Column.SetFieldName(Field.FieldName);
  Column.SetFieldNum(Field.FieldNum);
  Column.SetDataType(Field.DataType);
  Column.SetSubType(Field.SubType);
  Column.SetDataSize(Field.DataSize);
  Column.SetDataDecimals(Field.DataDecimals);
  TExpToken* token = Column.ExpressionTokens();
  token->SetTokenType(etFIELD);
  token->SetFieldName(Field.FieldName);
  token->SetSourceAlias(Target.AliasName());
  token->SetDataSource(&Target);
  token->SetFieldNumber(Field.FieldNum);
  token->SetDataType(Field.DataType);
  token->SetSubType(Field.SubType);
  token->SetDataSize(Field.DataSize);
  token->SetDataDecimals(Field.DataDecimals);
}

// The values of INSERT ... VALUES read no row: no name is a column there.
bool NoColumnField(void* /*ClientData*/, TExpToken* /*FieldToken*/) { return false; }

// The untyped NULL of SET a = NULL or VALUES (NULL) fits every column.
bool IsUntypedNull(const TExpToken* Value) {
  // DataType 0 marks a constant without a type. A NULL constant that does carry a type fails this
  // test and still goes through the type check.
  return Value->TokenType() == etCONST && Value->IsNull() && Value->DataType() == 0;
}

// A copied tree keeps no places in the text; a value copied from a select column takes the
// column's, node by node, so that a type error in it points at the column.
void CopyTokenPlaces(const TExpToken* From, TExpToken* To) {
  // Ends the recursion at a missing child, and also covers a select column that has no token tree.
  if (From == nullptr || To == nullptr) return;
  To->SetLine(From->Line());
  To->SetColumn(From->Column());
  CopyTokenPlaces(From->LeftExpToken(), To->LeftExpToken());
  CopyTokenPlaces(From->RightExpToken(), To->RightExpToken());
  for (int32_t i = 0; i < From->ArgumentCount() && i < To->ArgumentCount(); ++i) {
    CopyTokenPlaces(From->GetArgumentExpToken(i), To->GetArgumentExpToken(i));
  }
}

// Select receives the first subquery marked stInsertSelect. Without one it becomes null and the
// result is false, so callers use Select only after a true return.
bool IsInsertSelect(const TDataQuery& Query, TDataQuery*& Select) {
  for (size_t i = 0; i < Query.SubQueryCount(); ++i) {
    if (Query.SubQuery(i)->SubSelectType() == TSubSelectType::stInsertSelect) {
      Select = Query.SubQuery(i);
      return true;
    }
  }
  Select = nullptr;
  return false;
}

}  // namespace

// Inserts one bound column for each visible physical field of the target, starting at Position,
// and returns the position after the last one. With Position 1 and the fields a, a hidden h, and
// b, a lands at 1, b at 2 and the result is 3. Line and Column are the place of the "*", so an
// error on an expanded column points there.
size_t TDataQuery::ExpandUpdateColumns(size_t Position, int32_t Line, int32_t Column) {
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  // Field positions count from 1, and the first one without a definition ends the loop.
  for (uint16_t pos = 1;; ++pos) {
    const TFieldDefinition* field = cursor.GetPhysicalFieldDefinitionByPos(pos);
    if (field == nullptr) break;
    if (field->Hidden) continue;
    auto column = std::make_unique<TUpdateField>(this);
    auto* token = new TExpToken;
    token->SetLine(Line);
    token->SetColumn(Column);
    token->SetSourceObject(AsSourceObject());
    // The token has to be attached before BindTargetColumn, which fills it in through the column.
    column->SetExpressionTokens(token);
    column->SetExpressionLiteral(field->FieldName);
    BindTargetColumn(*column, target, *field);
    if (field->DataType == dtBlob) FHasBlobFields = true;
    // Inserting at a moving Position keeps the fields in table order and pushes any columns
    // written after the "*" to the right.
    FUpdateFields.insert(FUpdateFields.begin() + static_cast<std::ptrdiff_t>(Position),
                         std::move(column));
    ++Position;
  }
  return Position;
}

// Binds the columns first and compares the counts afterwards, because a "*" stands for as many
// columns as the target has visible fields. VerifyUpdateValues and the INSERT's SELECT values rely
// on the resulting order: value i belongs to column i.
void TDataQuery::ResolveUpdateColumns(bool AllowExpansion) {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  TSourceTable& target = *MasterSourceTable();
  for (size_t i = 0; i < FUpdateFields.size();) {
    TUpdateField& column = *FUpdateFields[i];
    if (column.ExpressionTokens() == nullptr) {
      // The column list the statement left out: placed at the target table's name.
      auto* token = new TExpToken;
      token->SetTokenType(etFIELD);
      token->SetFieldName(column.FieldName());
      token->SetLine(target.Line());
      token->SetColumn(target.Column());
      column.SetExpressionTokens(token);
    }
    TExpToken* token = column.ExpressionTokens();
    // Filled in by FindSourceTable and used below to fetch the definition from the target's
    // cursor.
    uint16_t fieldNum = 0;
    TSourceTable* table = FindSourceTable(column.AliasName(), column.FieldName(), fieldNum, false);
    if (table == nullptr) verifier.ExpectedExpressionError(token, "column name");
    if (table != &target)
      verifier.GeneralError(token->Line(), token->Column(), ONLY_TARGET_COLUMNS);
    if (column.FieldName() == "*" && AllowExpansion) {
      // The erase destroys the column these references lead to, so its place in the text is read
      // beforehand.
      const int32_t line = token->Line();
      const int32_t col = token->Column();
      FUpdateFields.erase(FUpdateFields.begin() + static_cast<std::ptrdiff_t>(i));
      // Continues after the inserted columns, which are already bound. If nothing was inserted, i
      // now indexes the column that followed the "*".
      i = ExpandUpdateColumns(i, line, col);
      continue;
    }
    const TFieldDefinition* field =
        target.DataCursor()->GetPhysicalFieldDefinitionByNumber(fieldNum);
    // The definition is dereferenced right after this check, so the code depends on the error call
    // not returning.
    if (field == nullptr) verifier.ExpectedExpressionError(token, "column name");
    BindTargetColumn(column, target, *field);
    if (field->DataType == dtBlob) FHasBlobFields = true;
    ++i;
  }
  TDataQuery* select = nullptr;
  // An INSERT from a SELECT has no values of its own until AddInsertSelectValues appends them, so
  // there is nothing to count yet.
  if (IsInsertSelect(*this, select) && FUpdateValues.empty()) return;
  const size_t columns = FUpdateFields.size();
  const size_t values = FUpdateValues.size();
  if (columns == values) return;
  // Picks the place the error points at. With 3 columns and 2 values it is the column at index 2,
  // the first one left without a value. With too many values it is the last column, or the last
  // value when there are no columns at all.
  const TExpToken* at = nullptr;
  if (values > columns) {
    at = columns > 0 ? FUpdateFields.back()->ExpressionTokens()
                     : FUpdateValues.back()->ExpressionTokens();
  } else {
    at = FUpdateFields[values]->ExpressionTokens();
  }
  verifier.GeneralError(at->Line(), at->Column(),
                        "The number of columns must match match the number of values");
}

// Checks each value as an expression and then against the column at the same index. Columns must
// be bound by then, since their types come from BindTargetColumn.
void TDataQuery::VerifyUpdateValues(bool AllowUnknownTypes) {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  TDataQuery* select = nullptr;
  const bool insertSelect = IsInsertSelect(*this, select);
  for (size_t i = 0; i < FUpdateValues.size(); ++i) {
    TExpToken* value = FUpdateValues[i]->ExpressionTokens();
    if (value == nullptr) continue;
    // Values taken from a SELECT skip the expression check and are only compared with their
    // columns. For the others the callback decides which names count as fields: an UPDATE may read
    // columns, an INSERT may not.
    if (!insertSelect) {
      if (FQueryType == qtUpdate) {
        verifier.SetFieldCallback(static_cast<TQueryContext*>(this),
                                  &TDataQuery::VerifySelectField);
      } else {
        // The query still opens the tables IDENT_CURRENT() and LASTAUTOINC() name.
        verifier.SetFieldCallback(static_cast<TQueryContext*>(this), &NoColumnField);
      }
      verifier.VerifyExpression(value, false, AllowUnknownTypes);
    }
    // A value without a matching column has nothing to be compared with, though its expression has
    // been verified above.
    if (i >= FUpdateFields.size() || IsUntypedNull(value)) continue;
    TExpToken* column = FUpdateFields[i]->ExpressionTokens();
    const uint8_t type = FUpdateFields[i]->DataType();
    // A string constant meant for a date, time or timestamp column is first checked as a literal
    // of that type. Other string expressions go straight to the general type check.
    if ((type == dtDate || type == dtTime || type == dtTimestamp) &&
        value->TokenType() == etCONST && value->DataType() == dtString) {
      verifier.VerifyDateTimeLiteral(column, value);
    }
    verifier.CheckArgumentTypes(column, value, AllowUnknownTypes);
  }
}

// Appends one value for each visible result column of the SELECT, in order, so that the values
// line up with the target columns by index. It adds to FUpdateValues without clearing it, so a
// second call would append the same values again.
void TDataQuery::AddInsertSelectValues() {
  TDataQuery* select = nullptr;
  if (!IsInsertSelect(*this, select)) return;
  for (const auto& column : select->ResultFields()) {
    if (column->IsHidden()) continue;
    auto value = std::make_unique<TUpdateValue>(this);
    const TExpToken* source = column->ExpressionTokens();
    // For a live result the value is a copy of the select column's own expression. Otherwise it is
    // a field token that refers to the column of the SELECT's result by number and name, with the
    // result's type and size.
    if (select->IsLiveResult()) {
      TExpToken* copy = CopyExpTokens(source);
      CopyTokenPlaces(source, copy);
      value->SetExpressionTokens(copy);
    } else {
      auto* token = new TExpToken;
      token->SetTokenType(etFIELD);
      token->SetSourceAlias(column->AliasName());
      token->SetFieldNumber(column->ResultNum());
      token->SetFieldName(column->ResultName());
      token->SetDataType(column->ResultDataType());
      token->SetSubType(column->ResultSubType());
      token->SetDataSize(column->ResultDataSize());
      token->SetDataDecimals(column->ResultDataDecimals());
      // The new token takes the select column's place in the text, so that a type mismatch is
      // reported there.
      if (source != nullptr) {
        token->SetLine(source->Line());
        token->SetColumn(source->Column());
      }
      value->SetExpressionTokens(token);
    }
    value->SetExpressionLiteral(column->ExpressionLiteral());
    FUpdateValues.push_back(std::move(value));
  }
}

}  // namespace zeltim
