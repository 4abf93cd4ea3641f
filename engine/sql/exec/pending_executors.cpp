// The statement kinds whose execution is not there yet: executing INSERT, UPDATE or DELETE
// raises an execution error that names the kind, so that nothing reports success for
// work it did not do. The other kinds prepare and execute in prepare_*.cpp and execute_*.cpp.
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

bool TDataQuery::ExecuteChanges() { NotYetExecutable(*this); }

}  // namespace zeltim
