// The lines of an execution plan: each wrapped to 80 columns, kept as one entry.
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

}  // namespace zeltim
