// The aggregates of a select list: classifying an aggregate column, making the aggregate
// calls of an expression hidden columns of their own, and replacing those calls by references
// to the finished values once the columns are numbered.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Operators outside the list map to rcNone, the value that the rest of the resolver takes to mean
// a column is not an aggregate.
TResultCalculation CalculationOf(TExpOperator Operator) {
  switch (Operator) {
    case eoSUM:
      return TResultCalculation::rcSum;
    case eoRUNSUM:
      return TResultCalculation::rcRunSum;
    case eoCOUNT:
      return TResultCalculation::rcCount;
    case eoMIN:
      return TResultCalculation::rcMin;
    case eoMAX:
      return TResultCalculation::rcMax;
    case eoAVG:
      return TResultCalculation::rcAvg;
    case eoSTDDEV:
      return TResultCalculation::rcStdDev;
    case eoLIST:
      return TResultCalculation::rcList;
    default:
      return TResultCalculation::rcNone;
  }
}

// The text of a constant's value, as LIST's separator.
std::string ConstantText(TExpToken& Token) {
  // A separator that is not yet a constant is evaluated in its own token first, so that the lines
  // below have a value to read.
  if (Token.TokenType() != etCONST) EvaluateExpression(Token, nullptr, nullptr, nullptr, 0);
  // A null separator gives an empty string here, not the "," that ClassifyAggregate uses when LIST
  // has no second argument.
  if (Token.IsNull() || Token.Value() == nullptr) return "";
  const char* text = reinterpret_cast<const char*>(Token.Value());
  // The copy stops at the first zero byte or at the end of the value buffer, whichever comes
  // first, so a value that fills its buffer without a terminator is not read past its end.
  return std::string(text, strnlen(text, static_cast<size_t>(Token.ValueBufferSize())));
}

}  // namespace

// Column's expression tokens must already be the aggregate call itself, because the call is
// dereferenced at once. AddHiddenAggregates therefore sets the copied call before it comes here.
void TDataQuery::ClassifyAggregate(TResultField& Column, const std::string& Text) {
  TExpToken* call = Column.ExpressionTokens();
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  TExpToken* argument = call->GetArgumentExpToken(0);
  // An aggregate within the argument, as in SUM(MAX(x)), is refused before anything is recorded on
  // the column.
  if (ContainsAggregate(argument)) {
    verifier.GeneralError(call->Line(), call->Column(), "Invalid nesting of aggregate functions");
  }
  const TResultCalculation calculation = CalculationOf(call->TokenOperator());
  Column.SetCalculationType(calculation);
  // The query-wide flags are only raised here, so one such column is enough to set them for the
  // whole query.
  if (calculation == TResultCalculation::rcRunSum) FHasRunSums = true;
  if (calculation == TResultCalculation::rcAvg) FHasAvgs = true;
  if (calculation == TResultCalculation::rcStdDev) FHasStdDevs = true;
  if (calculation == TResultCalculation::rcList) {
    // LIST(Name, ';') joins with ";", while LIST(Name) has no second argument and gets ",".
    TExpToken* separator = call->GetArgumentExpToken(1);
    Column.SetListSeparator(separator != nullptr ? ConstantText(*separator) : ",");
  }
  Column.SetExpressionLiteral(Text);
  // For a plain field such as SUM(Price), the column takes over the field's alias and name, and
  // select resolution later looks up the source table by them. COUNT(*) comes this way too: its
  // argument is a field named "*", which is how it is recognised afterwards.
  if (argument != nullptr && argument->TokenType() == etFIELD) {
    Column.SetIsExpression(false);
    Column.SetAliasName(argument->SourceAlias());
    Column.SetFieldName(argument->FieldName());
    // The automatic name is made from the field at resolution, unless an AS name follows.
    if (Column.AutoResultName()) Column.SetResultName("");
  } else {
    // An argument like a * b has no single source field, so the column is marked as an expression
    // and later gets a name such as "Sum Of Expr".
    Column.SetIsExpression(true);
    FHasExpressions = true;
  }
}

// Walks the tree from the top and stops at each aggregate call, so fields inside a call are
// accepted while a field outside one is an error. SUM(a) / COUNT(b) + 1 adds two hidden columns
// and ignores the constant. Equal calls are not merged: SUM(a) + SUM(a) adds two columns.
void TDataQuery::AddHiddenAggregates(TExpToken* Expression) {
  if (Expression == nullptr) return;
  switch (Expression->TokenType()) {
    case etFIELD:
      FQueryStatement->ExpressionVerifier().GeneralError(
          Expression->Line(), Expression->Column(),
          "Invalid use of non-aggregated column in expression");
    case etCONST:
      return;
    default:
      break;
  }
  if (IsAggregateToken(Expression)) {
    auto hidden = std::make_unique<TResultField>(this);
    hidden->SetIsHidden(true);
    // The hidden column gets its own copy because ReplaceAggregatesByColumns later frees the
    // arguments of the original call and turns it into a field reference.
    hidden->SetExpressionTokens(CopyExpTokens(Expression));
    // Errors raised on the copy should point at the call in the written expression.
    hidden->ExpressionTokens()->SetLine(Expression->Line());
    hidden->ExpressionTokens()->SetColumn(Expression->Column());
    ClassifyAggregate(*hidden, ExpTokensToText(Expression));
    // The call stands for its hidden column until the columns are numbered.
    FHiddenAggregateCalls.emplace_back(Expression, hidden.get());
    // The raw pointers must be taken before the move empties hidden. They stay valid afterwards,
    // since moving the owner into FPendingHiddenFields and later into FResultFields does not move
    // the column object.
    FHiddenResultFields.push_back(hidden.get());
    FPendingHiddenFields.push_back(std::move(hidden));
    // Without this flag ResolveSelectColumns skips the replacement step.
    FHasAggregateCalcs = true;
    return;
  }
  AddHiddenAggregates(Expression->LeftExpToken());
  AddHiddenAggregates(Expression->RightExpToken());
  for (TExpToken* argument : Expression->ArgumentExpTokens()) AddHiddenAggregates(argument);
}

// Must run after the columns are numbered, named and typed, because it copies the result name,
// number and types of the hidden column. The token is rewritten in place, so links from its parent
// remain valid.
void TDataQuery::ReplaceAggregatesByColumns(TExpToken* Expression) {
  if (Expression == nullptr) return;
  // Calls are matched by token address, not by content, so two equal calls each find the hidden
  // column made for them.
  const auto call =
      std::find_if(FHiddenAggregateCalls.begin(), FHiddenAggregateCalls.end(),
                   [Expression](const auto& Call) { return Call.first == Expression; });
  if (IsAggregateToken(Expression) && call != FHiddenAggregateCalls.end()) {
    const TResultField* hidden = call->second;
    // The reference reads a finished value and needs no arguments. Clearing the list after freeing
    // them leaves no dangling pointers behind.
    for (TExpToken*& argument : Expression->ArgumentExpTokens()) FreeExpTokens(argument);
    Expression->ArgumentExpTokens().clear();
    Expression->SetTokenType(etFIELD);
    Expression->SetTokenOperator(eoNOTDEFINED);
    Expression->SetDataSource(nullptr);
    Expression->SetFunctionDefinition(nullptr);
    Expression->SetFieldName(hidden->ResultName());
    Expression->SetSourceAlias("");
    Expression->SetFieldNumber(hidden->ResultNum());
    // These are the types of the call's result, not of its argument: a COUNT(*) reference becomes
    // an integer.
    Expression->SetDataType(hidden->ResultDataType());
    Expression->SetSubType(hidden->ResultSubType());
    Expression->SetDataSize(hidden->ResultDataSize());
    Expression->SetDataDecimals(hidden->ResultDataDecimals());
    return;
  }
  ReplaceAggregatesByColumns(Expression->LeftExpToken());
  ReplaceAggregatesByColumns(Expression->RightExpToken());
  for (TExpToken* argument : Expression->ArgumentExpTokens()) ReplaceAggregatesByColumns(argument);
}

}  // namespace zeltim
