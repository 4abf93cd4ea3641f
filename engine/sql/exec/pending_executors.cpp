// The one place where the preparation and execution of the statement kinds meet their
// executors. INSERT, UPDATE and DELETE have none yet: their preparation does nothing beyond
// the queries they own, and executing one raises an execution error that names the kind, so
// that nothing reports success for work it did not do. SELECT executes in select_execute.cpp. The
// definition and maintenance statements prepare and execute in prepare_*.cpp and execute_*.cpp.
#include <iterator>
#include <string>

#include "engine/sql/query/data_query.h"

namespace zeltim {

namespace {

const char* QueryTypeName(uint8_t QueryType) {
  static const char* const NAMES[] = {"",
                                      "SELECT",
                                      "INSERT",
                                      "UPDATE",
                                      "DELETE",
                                      "CREATE TABLE",
                                      "ALTER TABLE",
                                      "EMPTY TABLE",
                                      "OPTIMIZE TABLE",
                                      "EXPORT TABLE",
                                      "IMPORT TABLE",
                                      "VERIFY TABLE",
                                      "REPAIR TABLE",
                                      "UPGRADE TABLE",
                                      "DROP TABLE",
                                      "RENAME TABLE",
                                      "CREATE INDEX",
                                      "DROP INDEX",
                                      "START TRANSACTION",
                                      "ROLLBACK",
                                      "COMMIT",
                                      "BACKUP",
                                      "RESTORE"};
  return QueryType < std::size(NAMES) ? NAMES[QueryType] : "";
}

[[noreturn]] void NotYetExecutable(const TDataQuery& Query) {
  Query.ExecuteError(std::string(QueryTypeName(Query.QueryType())) +
                     " statements cannot be executed yet");
}

}  // namespace

void TDataQuery::PrepareQuery() {
  for (const auto& subQuery : FSubQueries) subQuery->PrepareQuery();
  for (const auto& mergeQuery : FMergeQueries) mergeQuery->PrepareQuery();
  // The transaction statements need no preparation; the other kinds' preparation joins here.
  if (FQueryType >= qtCreateTable && FQueryType <= qtDropIndex) PrepareDefinitionKind();
}

bool TDataQuery::ExecuteChanges() { NotYetExecutable(*this); }

void TDataQuery::SaveResultToTable(const std::string& /*DataDirectoryName*/,
                                   const std::string& /*TableName*/) {
  ExecuteError("SELECT results cannot be saved to tables yet");
}

}  // namespace zeltim
