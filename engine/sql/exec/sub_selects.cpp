// IN and NOT IN over a sub-select: the sub-select runs once per execution of its statement;
// for each outer row the evaluator asks how many of its result rows equal the tested value.
// A filter on the sub-select's result cursor is built once per execution; a canned result,
// which nothing changes while the outer query runs, is answered from its values sorted once,
// a live one by resetting the filter for each row.
#include <algorithm>
#include <mutex>
#include <string>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/exec/sub_select_values.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// The evaluator's question for one outer row: the rows of the sub-select's result that equal
// the tested value.
int32_t CountSubSelectRows(void* SubQuery, TExpToken& InNode) {
  return TDataQuery::FromSourceObject(SubQuery)->BuildSubSelectFilter(&InNode);
}

const char* OptimizeLevelText(TOptimizeLevel Level) {
  switch (Level) {
    case olFull:
      return "OPTIMIZED";
    case olPartial:
      return "PARTIALLY-OPTIMIZED";
    default:
      return "UN-OPTIMIZED";
  }
}

// A constant of Model's own type, with room for any text a later row may give.
TExpToken* NewValueToken(const TExpToken& Model) {
  auto* token = new TExpToken;
  token->SetTokenType(etCONST);
  token->SetTokenOperator(eoNOTDEFINED);
  token->SetTokenLiteral(Model.TokenLiteral());
  token->SetDataType(Model.DataType());
  token->SetSubType(Model.SubType());
  token->SetDataDecimals(Model.DataDecimals());
  int32_t size = Model.DataSize() > 0 ? Model.DataSize() : 1;
  if (Model.DataType() == dtString) size = std::max(size, DEFAULT_VALUE_BUFFER_SIZE);
  token->SetDataSize(size);
  return token;
}

}  // namespace

void TDataQuery::InstallSubSelectHook() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    TEvaluationHooks hooks = EvaluationHooks();
    hooks.SubSelectRecordCount = CountSubSelectRows;
    SetEvaluationHooks(hooks);
  });
}

TExpToken* TDataQuery::BuildSubSelectFilterTokens(TExpToken* InToken) {
  TExpToken* tested = InToken->GetArgumentExpToken(0);
  TExpToken* column = InToken->GetArgumentExpToken(1);
  if (tested == nullptr || column == nullptr) {
    ExecuteError("Internal error: Sub-select \"" + InToken->TokenLiteral() +
                 "\" specified illegally");
  }
  // The tested value as the evaluator left it for the current outer row; the filter's
  // constant reads it again on every reset. The constant keeps the value's own type, so that
  // a value the column's type cannot hold exactly (2.5 against an INTEGER column, 70000
  // against a SMALLINT one) matches nothing rather than a converted neighbour.
  FSubSelectOuterValue.Set(NewValueToken(*tested));
  TExpToken& outer = *FSubSelectOuterValue.Get();
  EvaluateCast(outer, *tested);

  TExpTokenGuard compare(new TExpToken);
  compare->SetTokenType(etBINARY);
  compare->SetTokenOperator(eoEQ);
  compare->SetTokenLiteral("=");
  compare->SetDataType(dtBoolean);
  compare->SetDataSize(2);
  auto* field = new TExpToken;
  compare->SetLeftExpToken(field);
  field->SetUpperExpToken(compare.Get());
  field->SetTokenType(etFIELD);
  field->SetTokenOperator(eoNOTDEFINED);
  field->SetFieldName(column->FieldName());
  field->SetTokenLiteral(column->FieldName());
  field->SetFieldNumber(column->FieldNumber());
  field->SetDataType(column->DataType());
  field->SetSubType(column->SubType());
  field->SetDataSize(column->DataSize());
  field->SetDataDecimals(column->DataDecimals());
  // The result cursor reads the column from the records it tests.
  field->SetDataSource(nullptr);
  TExpToken* constant = NewValueToken(*tested);
  compare->SetRightExpToken(constant);
  constant->SetUpperExpToken(compare.Get());
  constant->SetParamExpToken(&outer);
  EvaluateCast(*constant, outer);

  // UPPER(x) IN (SELECT UPPER(y) ...) compares without regard to case.
  if (IsCaseFunctionOfField(tested) && !FResultFields.empty()) {
    const TExpToken* selected = FResultFields.front()->ExpressionTokens();
    if (selected != nullptr && IsCaseFunctionOfField(selected) &&
        selected->TokenOperator() == tested->TokenOperator()) {
      compare->SetCaseInsensitive(true);
    }
  }
  return compare.Release();
}

void TDataQuery::TSubSelectValuesDelete::operator()(TSubSelectValues* Values) const {
  delete Values;
}

int32_t TDataQuery::BuildSubSelectFilter(TExpToken* NextToken) {
  if (FResultTable == nullptr) ExecuteError("Internal error: the query has no result table");
  TDataCursor& cursor = *FResultTable;
  if (FSubSelectFilterHandle == 0) {
    AddSubSelectFilter(NextToken);
  } else {
    TExpToken* tested = NextToken->GetArgumentExpToken(0);
    if (tested != nullptr && FSubSelectOuterValue.Get() != nullptr) {
      EvaluateCast(*FSubSelectOuterValue.Get(), *tested);
    }
    if (FSubSelectValues == nullptr) {
      // The constant's source is a constant itself: the reset reads no field. Nothing moves
      // the result cursor while the outer rows are read, so the reset need not place it.
      return cursor.ResetFilterCount(static_cast<int32_t>(FSubSelectFilterHandle), nullptr, nullptr,
                                     nullptr, cursor.LocaleID());
    }
  }
  if (FSubSelectValues != nullptr) return FSubSelectValues->CountEqual(*FSubSelectOuterValue.Get());
  return cursor.RecordCount();
}

void TDataQuery::AddSubSelectFilter(TExpToken* NextToken) {
  TDataCursor& cursor = *FResultTable;
  TExpTokenGuard tree(BuildSubSelectFilterTokens(NextToken));
  // Read while no filter of this execution narrows the result yet.
  LoadSubSelectValues(*tree.Get());
  int32_t handle = 0;
  // After the cursor's own filters (a live result's WHERE), a text ending in "*" compared as
  // data, not as a prefix.
  cursor.AddFilter(nullptr, nullptr, tree.Get(), true, nullptr, true, true, false, true, handle);
  tree.Release();
  FSubSelectFilterHandle = static_cast<uint32_t>(handle);
  if (FQueryStatement->GeneratePlan()) {
    const TFilter& filter = *cursor.FindFilter(handle);
    AddPlanLine("Sub-Query Execution");
    AddPlanLine(std::string(19, '-'));
    AddPlanLine("");
    AddPlanLine("The expression:");
    AddPlanLine("");
    AddPlanLine(ExpTokensToText(NextToken));
    AddPlanLine("");
    const int64_t cost =
        filter.FilterTokens() != nullptr ? filter.FilterTokens()->OptimizeCost() : 0;
    AddPlanLine(std::string(filter.Rewritten() ? "has been rewritten and is " : "is ") +
                OptimizeLevelText(filter.OptimizeLevel()) + " and is estimated to cost " +
                std::to_string(cost) + " bytes per candidate row");
    AddPlanLine("");
  }
  cursor.ActivateFilter(handle);
}

void TDataQuery::LoadSubSelectValues(const TExpToken& Equality) {
  FSubSelectValues.reset();
  TDataCursor& cursor = *FResultTable;
  // A live result is a table's own cursor under the sub-select's WHERE filters: the outer
  // statement or another process may change that table while the outer rows are read, and
  // the filter's reset sees such changes. Case-insensitive equality is left to the filter.
  const TExpToken* field = Equality.LeftExpToken();
  const TExpToken* constant = Equality.RightExpToken();
  if (FLiveResult || !cursor.Filters().empty() || Equality.TokenOperator() != eoEQ ||
      Equality.CaseInsensitive() || field == nullptr || field->TokenType() != etFIELD ||
      constant == nullptr || !TSubSelectValues::Sortable(field->DataType(), constant->DataType())) {
    return;
  }
  FSubSelectValues.reset(new TSubSelectValues);
  if (!FSubSelectValues->Load(cursor, *field, constant->DataType(), cursor.LocaleID())) {
    FSubSelectValues.reset();
  }
}

}  // namespace zeltim
