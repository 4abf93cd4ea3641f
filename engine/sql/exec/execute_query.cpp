// The frame around the execution of every query: the plan's head by the kind of query, the
// queries it owns run first, the dispatch on the statement kind, the execution time and the
// plan's footer.
#include <string>

#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/os/os_services.h"
#include "platform/rtl/float_text.h"

namespace zeltim {

namespace {

const std::string STATEMENT_RULE(80, '=');
const std::string QUERY_RULE(80, '-');

// Trailing blanks and line ends make no part of a query's text in the plan.
std::string TrimRight(const std::string& Text) {
  size_t end = Text.size();
  while (end > 0 && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  return Text.substr(0, end);
}

const char* MergeTypeName(TMergeType Type) {
  switch (Type) {
    case TMergeType::mtUnion:
      return "UNION";
    case TMergeType::mtUnionAll:
      return "UNION ALL";
    case TMergeType::mtIntersect:
      return "INTERSECT";
    case TMergeType::mtIntersectAll:
      return "INTERSECT ALL";
    case TMergeType::mtExcept:
      return "EXCEPT";
    case TMergeType::mtExceptAll:
      return "EXCEPT ALL";
    case TMergeType::mtNone:
      break;
  }
  return "";
}

}  // namespace

void TDataQuery::ExecuteError(const std::string& ErrorMessage) const {
  FQueryStatement->ExecuteError(ErrorMessage);
}

void TDataQuery::DoAbortProgress(uint16_t PercentDone, bool& Abort) {
  FQueryStatement->DoAbortProgress(PercentDone, Abort);
}

bool TDataQuery::ExecuteQuery(TDataCursor*& ResultSet) {
  const uint32_t start = FQueryStatement->Ticks();
  AddPlanHead();
  for (const auto& subQuery : FSubQueries) {
    TDataCursor* subResult = nullptr;
    if (!subQuery->ExecuteQuery(subResult)) return false;
  }
  for (const auto& mergeQuery : FMergeQueries) {
    TDataCursor* operandResult = nullptr;
    if (!mergeQuery->ExecuteQuery(operandResult)) return false;
  }
  ResultSet = nullptr;
  const bool completed = ExecuteStatementKind(ResultSet);
  // The modular difference stays right when the 32-bit counter wrapped meanwhile.
  FExecutionTime = TicksBetween(start, FQueryStatement->Ticks()) / 1000.0;
  // A stopped execution still shows the time it took and the rows that stay.
  AddPlanFooter();
  return completed;
}

void TDataQuery::AddPlanHead() {
  if (!FQueryStatement->GeneratePlan()) return;
  if (FMergeType != TMergeType::mtNone) {
    AddPlanLine(QUERY_RULE);
    AddPlanLine(std::string(MergeTypeName(FMergeType)) + " query");
    AddPlanLine(QUERY_RULE);
    AddPlanLine("");
    AddPlanLine(TrimRight(FStatementText));
  } else if (FSubSelectType != TSubSelectType::stNone) {
    AddPlanLine(QUERY_RULE);
    AddPlanLine("Sub-query");
    AddPlanLine(QUERY_RULE);
    AddPlanLine("");
    AddPlanLine(TrimRight(FStatementText));
  } else {
    AddPlanLine(STATEMENT_RULE);
    AddPlanLine("SQL statement (Executed with 4.40 Build 1)");
    AddPlanLine(STATEMENT_RULE);
    AddPlanLine("");
    AddPlanLine(TrimRight(FQueryStatement->SQLText()));
  }
  AddPlanLine("");
}

void TDataQuery::AddPlanFooter() {
  if (!FQueryStatement->GeneratePlan()) return;
  if (FMergeType != TMergeType::mtNone || FSubSelectType != TSubSelectType::stNone) {
    AddPlanLine(QUERY_RULE);
    AddPlanLine("");
    return;
  }
  AddPlanLine(STATEMENT_RULE);
  // The seconds in the engine's format settings, never the C library's locale.
  AddPlanLine(">>>>> " + std::to_string(FRowsAffected) + " rows affected in " +
              zplat::FloatToStr(FExecutionTime) + " seconds");
  AddPlanLine(STATEMENT_RULE);
}

bool TDataQuery::ExecuteStatementKind(TDataCursor*& ResultSet) {
  switch (FQueryType) {
    case qtSelect:
      ResetSourceFilters();
      return ExecuteSelect(ResultSet);
    case qtInsert:
    case qtUpdate:
    case qtDelete:
      ResetSourceFilters();
      return ExecuteChanges();
    case qtStartTransaction:
    case qtRollback:
    case qtCommit:
      ExecuteTransactionStatement();
      return true;
    default:
      if (FQueryType >= qtCreateTable && FQueryType <= qtDropIndex) return ExecuteDefinition();
      // The reserved kinds and any other code do nothing.
      return true;
  }
}

}  // namespace zeltim
