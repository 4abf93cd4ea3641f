// START TRANSACTION [WITH tables], ROLLBACK and COMMIT [FLUSH]: the transaction belongs to the
// statement's directory, so a later statement object may end it.
#include <string>
#include <vector>

#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim {

void TDataQuery::ExecuteTransactionStatement() {
  TDataDirectory* directory = FQueryStatement->DataDirectory();
  // A statement of no directory only parses: it has no transaction to start or end.
  if (directory == nullptr) ExecuteError("No database for the statement");
  const std::string name = FQueryStatement->ProperDataDirectoryName();
  switch (FQueryType) {
    case qtStartTransaction: {
      if (directory->InTransaction()) {
        ExecuteError("Transaction already in progress for " + name + " database");
      }
      if (FTransactionTables == nullptr) {
        directory->StartTransaction(false, nullptr);
      } else {
        std::vector<std::string> tables;
        for (int i = 0; i < FTransactionTables->Count(); ++i) {
          tables.push_back((*FTransactionTables)[i]);
        }
        directory->StartTransaction(false, &tables);
      }
      break;
    }
    case qtRollback:
      if (!directory->InTransaction()) {
        ExecuteError("No transaction in progress for " + name + " database");
      }
      directory->RollbackTransaction(false);
      break;
    case qtCommit:
      if (!directory->InTransaction()) {
        ExecuteError("No transaction in progress for " + name + " database");
      }
      directory->CommitTransaction(FCommitFlush, true, false);
      break;
    default:
      break;
  }
}

}  // namespace zeltim
