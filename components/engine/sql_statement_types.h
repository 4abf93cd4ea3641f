// The kinds of SQL statement as the components name them, and their mapping from the engine's
// statement kinds. The query component reports its prepared statement's kind by this mapping
// and the engine's SQL trigger hands the same kinds to its handlers.
#pragma once

#include <cstdint>

namespace zeltim {

enum class TSQLStatementType : uint8_t {
  stUnknown,
  stSelect,
  stInsert,
  stUpdate,
  stDelete,
  stCreateTable,
  stCreateIndex,
  stAlterTable,
  stEmptyTable,
  stOptimizeTable,
  stExportTable,
  stImportTable,
  stVerifyTable,
  stRepairTable,
  stUpgradeTable,
  stDropIndex,
  stDropTable,
  stRenameTable,
  stStartTransaction,
  stRollbackTransaction,
  stCommitTransaction,
  stBackup,
  stRestore
};

// The engine's statement kind (the query's TQueryType) as a TSQLStatementType; any kind
// without one is stUnknown.
TSQLStatementType ConvertStatementType(uint8_t EngineStatementType);

}  // namespace zeltim
