// The components' statement kinds follow their own order, not the engine's numbering, so the
// mapping is a table by engine kind.
#include "components/engine/sql_statement_types.h"

#include <array>

#include "engine/sql/query/data_query.h"

namespace zeltim {

TSQLStatementType ConvertStatementType(uint8_t EngineStatementType) {
  using enum TSQLStatementType;
  static constexpr std::array<TSQLStatementType, qtRestore + 1> byEngineKind = {
      stUnknown,              // qtNone
      stSelect,               // qtSelect
      stInsert,               // qtInsert
      stUpdate,               // qtUpdate
      stDelete,               // qtDelete
      stCreateTable,          // qtCreateTable
      stAlterTable,           // qtAlterTable
      stEmptyTable,           // qtEmptyTable
      stOptimizeTable,        // qtOptimizeTable
      stExportTable,          // qtExportTable
      stImportTable,          // qtImportTable
      stVerifyTable,          // qtVerifyTable
      stRepairTable,          // qtRepairTable
      stUpgradeTable,         // qtUpgradeTable
      stDropTable,            // qtDropTable
      stRenameTable,          // qtRenameTable
      stCreateIndex,          // qtCreateIndex
      stDropIndex,            // qtDropIndex
      stStartTransaction,     // qtStartTransaction
      stRollbackTransaction,  // qtRollback
      stCommitTransaction,    // qtCommit
      stBackup,               // qtBackup
      stRestore};             // qtRestore
  return EngineStatementType < byEngineKind.size() ? byEngineKind[EngineStatementType] : stUnknown;
}

}  // namespace zeltim
