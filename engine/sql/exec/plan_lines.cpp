// The lines of an execution plan: each wrapped to 80 columns, kept as one entry; and the
// section on the scan expression, which SELECT, UPDATE and DELETE write alike.
#include <string>

#include "engine/expr/tree/exp_token_text.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "platform/rtl/wrap_text.h"

namespace zeltim {

namespace {
constexpr size_t PLAN_COLUMNS = 80;
}  // namespace

void TDataQuery::AddPlanLine(const std::string& Line) {
  // Only an execution that was asked for a plan writes one, so callers need not check.
  if (!FQueryStatement->GeneratePlan()) return;
  FQueryStatement->FPlan->Add(zplat::WrapText(Line, PLAN_COLUMNS));
}

void TDataQuery::AddScanExpressionPlanLines() {
  if (FScanExpressionTokens.Get() == nullptr) return;
  AddPlanLine("Scan Expression Execution");
  AddPlanLine(std::string(25, '-'));
  AddPlanLine("");
  AddPlanLine("The expression:");
  AddPlanLine("");
  AddPlanLine(ExpTokensToText(FScanExpressionTokens.Get()));
  AddPlanLine("");
  AddPlanLine(
      "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the "
      "result set is generated");
  AddPlanLine("");
}

}  // namespace zeltim
