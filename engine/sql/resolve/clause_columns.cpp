// The clauses that name result columns: ORDER BY and GROUP BY items tied to column numbers,
// the DISTINCT checks, and HAVING bound to the aggregates and columns of the select list.
#include <string>

#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Items of ORDER BY and GROUP BY alike, with the words of their messages.
template <typename TItem>
void ResolveColumnItems(TDataQuery& Query, TExpressionVerifier& Verifier,
                        const std::vector<std::unique_ptr<TItem>>& Items, const std::string& Clause,
                        bool AllowAggregates) {
  const auto& columns = Query.ResultFields();
  size_t visible = 0;
  // Hidden columns are appended behind the visible ones during select resolution, so the numbers 1
  // to visible index exactly the columns that the user wrote or "*" produced.
  for (const auto& column : columns) visible += column->IsHidden() ? 0 : 1;
  for (size_t i = 0; i < Items.size(); ++i) {
    TItem& item = *Items[i];
    TExpToken* token = item.ExpressionTokens();
    // The index starts at zero, so the first item refused is the one after MAX_QUERY_FIELDS
    // accepted items.
    if (i >= static_cast<size_t>(MAX_QUERY_FIELDS)) {
      Verifier.GeneralError(token->Line(), token->Column(),
                            "Maximum number of " + Clause + " columns (" +
                                std::to_string(MAX_QUERY_FIELDS) + ") exceeded");
    }
    if (item.FieldName().empty()) {
      // A number names one of the visible columns; hidden ones and, where not allowed,
      // aggregates are no columns of the clause.
      const uint16_t number = item.FieldNum();
      // With three visible columns, 1 to 3 pass and 0 or 4 fail. The lower bound also protects the
      // subtraction in the index below.
      if (number < 1 || number > visible) Verifier.ExpectedExpressionError(token, "column number");
      const TResultField& column = *columns[number - 1u];
      if (!AllowAggregates && column.CalculationType() != TResultCalculation::rcNone) {
        Verifier.ExpectedExpressionError(token, "column number");
      }
      // DataType is the type of an aggregate's argument, not of its result, so the number of a
      // COUNT over a BLOB field is refused here as well.
      if (column.DataType() == dtBlob) {
        Verifier.GeneralError(token->Line(), token->Column(),
                              "Invalid " + Clause + " BLOB column number");
      }
      continue;
    }
    uint16_t resultNum = 0;
    // Passing false keeps a source field name from matching an aggregate over that field. With
    // MAX(Price) AS Top as the only column, Price finds nothing, but Top is found because
    // unqualified names are also compared with result names.
    const TResultField* column =
        Query.FindResultField(false, item.FieldName(), resultNum, item.AliasName());
    // The next line dereferences the column, so this code relies on the error call not returning.
    if (column == nullptr) Verifier.ExpectedExpressionError(token, "column name");
    if (column->DataType() == dtBlob) {
      Verifier.GeneralError(token->Line(), token->Column(),
                            "Invalid " + Clause + " BLOB column name");
    }
    // From here on an item given by name carries a column number just like one given by number.
    item.SetFieldNum(resultNum);
  }
}

}  // namespace

// Needs the numbers and types set by ResolveSelectColumns, so it has to run after it. An aggregate
// column may be named by its number here.
void TDataQuery::ResolveOrderByColumns() {
  ResolveColumnItems(*this, FQueryStatement->ExpressionVerifier(), FOrderByFields, "ORDER BY",
                     true);
}

// Has the same need for resolved columns as ORDER BY, but a number that points at an aggregate is
// refused, since groups must exist before an aggregate over them has a value.
void TDataQuery::ResolveGroupByColumns() {
  ResolveColumnItems(*this, FQueryStatement->ExpressionVerifier(), FGroupByFields, "GROUP BY",
                     false);
}

// Runs over the whole result list, so hidden aggregate columns count towards the limit too. The
// types it tests are set by ResolveSelectColumns.
void TDataQuery::CheckDistinctColumns() {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const TExpToken* token = FResultFields[i]->ExpressionTokens();
    if (i >= static_cast<size_t>(MAX_QUERY_FIELDS)) {
      verifier.GeneralError(
          token->Line(), token->Column(),
          "Maximum number of DISTINCT columns (" + std::to_string(MAX_QUERY_FIELDS) + ") exceeded");
    }
    if (FResultFields[i]->DataType() == dtBlob) {
      verifier.GeneralError(token->Line(), token->Column(), "Invalid DISTINCT BLOB column");
    }
  }
}

// Turns each aggregate call into a reference to the result column that computes the same thing.
// The search covers hidden columns as well, so HAVING SUM(a) > 10 can use the hidden SUM(a) behind
// a selected SUM(a) / 2. A call without such a column is an error, as HAVING adds no columns of
// its own.
void TDataQuery::ResolveHavingAggregates(TExpToken*& Expression) {
  if (Expression == nullptr) return;
  if (IsAggregateToken(Expression)) {
    const TResultField* column = FindResultFieldByExpression(Expression);
    if (column == nullptr) {
      FQueryStatement->ExpressionVerifier().GeneralError(
          Expression->Line(), Expression->Column(),
          "Expression in HAVING clause not found in source columns");
    }
    // The arguments may only be freed once the column has been found, because the search compares
    // them.
    for (TExpToken*& argument : Expression->ArgumentExpTokens()) FreeExpTokens(argument);
    Expression->ArgumentExpTokens().clear();
    Expression->SetTokenType(etFIELD);
    Expression->SetTokenOperator(eoNOTDEFINED);
    Expression->SetFunctionDefinition(nullptr);
    Expression->SetDataSource(nullptr);
    Expression->SetFieldName(column->ResultName());
    // The alias has to be empty: VerifyResultField then finds the column by its result name,
    // whereas a qualified name is compared only with source aliases and field names.
    Expression->SetSourceAlias("");
    Expression->SetFieldNumber(column->ResultNum());
    Expression->SetDataType(column->ResultDataType());
    Expression->SetSubType(column->ResultSubType());
    Expression->SetDataSize(column->ResultDataSize());
    Expression->SetDataDecimals(column->ResultDataDecimals());
    return;
  }
  // Local copies of the child pointers are enough, because calls are rewritten in place and the
  // pointer passed in is not reassigned.
  TExpToken* left = Expression->LeftExpToken();
  ResolveHavingAggregates(left);
  TExpToken* right = Expression->RightExpToken();
  ResolveHavingAggregates(right);
  for (TExpToken*& argument : Expression->ArgumentExpTokens()) ResolveHavingAggregates(argument);
}

// Works in two passes over one tree. The first binds aggregate arguments to source tables, so that
// the calls can be compared with the select list; the second binds the remaining fields and the
// replaced calls to result columns. Swapping them would look for aggregate arguments among the
// result columns.
void TDataQuery::ResolveHavingClause() {
  TExpToken* having = FHavingExpressionTokens.Get();
  if (having == nullptr) return;
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  // The callbacks receive this pointer as void* and recover the query through FromSourceObject, so
  // every registration passes it as the same base type.
  verifier.SetFieldCallback(static_cast<TQueryContext*>(this),
                            &TDataQuery::VerifyAggregateArgumentField);
  verifier.VerifyExpression(having, false, true);
  // Comes after the first verification, because the comparison with select columns includes the
  // types which that pass fills in.
  ResolveHavingAggregates(having);
  verifier.SetFieldCallback(static_cast<TQueryContext*>(this), &TDataQuery::VerifyResultField);
  verifier.VerifyExpression(having, true, false);
}

}  // namespace zeltim
