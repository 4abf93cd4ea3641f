// The directory's transactions. A restricted one covers the tables it names, opened for it
// when needed, and takes their transaction bytes one by one in ascending TableID order, so
// that two transactions never wait on each other in a circle; an unrestricted one covers
// every table of the directory, also those opened later, under all transaction bytes at
// once. Both commit the last table first and tell the engine's transaction trigger.
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/list_comparisons.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/locks/table_locks.h"
#include "engine/storage/rollback/commit_record.h"
#include "engine/storage/rollback/rollback_file.h"
#include "engine/storage/tables/all_steps.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

TTableLockOrder LockOrderOf(const TDataTable* Table) {
  const TDataTableLocks* locks = Table->DataTableLocks();
  return {.HasLockEntry = locks != nullptr, .TableID = locks != nullptr ? locks->TableID() : 0};
}

// Every table of a list from the last to the first.
template <typename TList, typename TStep>
void FromLastToFirst(const TList& Tables, TStep&& Step) {
  for (auto table = Tables.rbegin(); table != Tables.rend(); ++table) Step(**table);
}

}  // namespace

void TDataDirectory::Trigger(uint8_t TriggerType, const std::vector<std::string>* TablesList) {
  if (!FSuppressTriggers) {
    GetDataEngine()->TransactionTrigger(TriggerType, FDataSession, this, TablesList);
  }
}

void TDataDirectory::StartTransaction(bool /*NoRemoteCall*/,
                                      const std::vector<std::string>* TablesList) {
  if (FInTransaction || ReadOnly()) return;
  if (TablesList == nullptr || TablesList->empty()) {
    FRestrictedTransaction = false;
    TDataDirectoryLocks& locks = Locks();
    locks.TransLockDataDirectory();
    try {
      for (const auto& table : FDataTableList) table->StartTransaction();
      FInTransaction = true;
      Trigger(ttStartTransaction, nullptr);
    } catch (...) {
      TAllSteps steps;
      FromLastToFirst(FDataTableList,
                      [&](TDataTable& Table) { steps.Run([&] { Table.RollbackTransaction(); }); });
      steps.Run([&] { locks.TransUnlockDataDirectory(); });
      FInTransaction = false;
      throw;
    }
    return;
  }

  FRestrictedTransaction = true;
  // The names as the table list holds them: without the data extension, cut to length.
  std::vector<std::string> names;
  for (const std::string& listed : *TablesList) {
    names.push_back(RemoveFileExt(listed, GetDataEngine()->DataExtension())
                        .substr(0, MAX_DATA_TABLE_NAME_LENGTH));
  }
  // Tables not open yet are opened for the transaction alone, counting no use; the close of
  // unused tables at its end frees them.
  std::vector<TDataTable*> opened;
  try {
    for (const std::string& name : names) {
      if (FindDataTable(name) == nullptr)
        opened.push_back(OpenDataTable(name, {}, false, false, false, false, true, true));
    }
    FTransactionDataTableList.clear();
    for (const auto& table : FDataTableList) {
      const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& Name) {
        return CompareTableName(table->TableName(), Name) == 0;
      });
      if (listed) FTransactionDataTableList.push_back(table.get());
    }
    std::stable_sort(FTransactionDataTableList.begin(), FTransactionDataTableList.end(),
                     [](const TDataTable* A, const TDataTable* B) {
                       return CompareTableLockOrder(LockOrderOf(A), LockOrderOf(B)) < 0;
                     });
    for (TDataTable* table : FTransactionDataTableList) table->StartTransaction();
    FInTransaction = true;
    Trigger(ttStartTransaction, TablesList);
  } catch (...) {
    TAllSteps steps;
    FromLastToFirst(FTransactionDataTableList,
                    [&](TDataTable& Table) { steps.Run([&] { Table.RollbackTransaction(); }); });
    FInTransaction = false;
    FTransactionDataTableList.clear();
    // The tables opened for it are given back at once: left open, they would keep other
    // processes from opening them exclusively, renaming or deleting them until this
    // directory's next transaction ended.
    FromLastToFirst(opened, [&](TDataTable& Table) {
      steps.Run([&] { CloseDataTable(&Table, false, false, false, true); });
    });
    throw;
  }
}

void TDataDirectory::CommitTables(const std::vector<TDataTable*>& Tables, bool ForceFlush,
                                  bool ReleaseLocks) {
  // Every table keeps what its writes overwrite until all of them are written, so that a
  // failure in one takes back the others: the transaction is committed whole or not at all.
  size_t opened = 0;
  try {
    for (; opened < Tables.size(); ++opened) Tables[opened]->OpenFlushUndo();
  } catch (...) {
    for (size_t i = 0; i < opened; ++i) Tables[i]->CommitFlushUndo();
    throw;
  }
  // Over several tables a record in the directory names the commit until all of them are
  // written; each table's rollback file carries its id and stays until the record is gone, so
  // that a process killed between two tables leaves every table to be taken back.
  std::optional<TCommitRecord> record;
  if (Tables.size() > 1 && !InMemory()) {
    record.emplace();
    record->CommitID = NewCommitID();
    for (TDataTable* table : Tables) {
      if (!table->UsesRollbackFile()) continue;
      const std::string name = table->RollbackFileName();
      record->RollbackNames.push_back(name.substr(FolderOfFile(name).size()));
    }
  }
  const bool sync = FDataSession->ForceBufferFlush();
  const std::string recordName =
      record ? CommitRecordName(FolderOfFile(Tables.front()->RollbackFileName()), record->CommitID)
             : std::string();
  size_t written = 0;
  bool recordWritten = false;
  try {
    if (record) {
      // A record that cannot be written fails the commit before any table is written.
      if (!WriteCommitRecord(FolderOfFile(recordName), *record, sync)) {
        RaiseEngineError(ZELTIM_WRITEERR, {.DatabaseName = ProperDataDirectoryName(),
                                           .TableName = Tables.front()->ProperTableName()});
      }
      recordWritten = true;
      for (TDataTable* table : Tables) table->SetRollbackCommitID(record->CommitID);
    }
    for (; written < Tables.size(); ++written)
      Tables[written]->CommitWrite(ForceFlush, ReleaseLocks);
    // The commit point: the record's removal, or the clearing of the one table's rollback file.
    if (record) {
      if (!RemoveCommitRecord(recordName, sync)) {
        RaiseEngineError(ZELTIM_WRITEERR, {.DatabaseName = ProperDataDirectoryName(),
                                           .TableName = Tables.front()->ProperTableName()});
      }
    } else {
      for (TDataTable* table : Tables) table->EndRollbackFile();
    }
  } catch (...) {
    // The failed table has put itself back already; the rest wrote nothing.
    bool restored = true;
    for (size_t i = Tables.size(); i-- > 0;) {
      restored = Tables[i]->RollbackFlushUndo() && restored;
      Tables[i]->UndoCommitWrite();
    }
    // Every table holds what it held before: the record has nothing left to name.
    if (recordWritten && restored) RemoveCommitRecord(recordName, false);
    throw;
  }
  for (TDataTable* table : Tables) table->CommitFlushUndo();
  TAllSteps steps;
  for (TDataTable* table : Tables) steps.Run([&] { table->CommitRelease(ReleaseLocks); });
  steps.RaiseFirstFailure();
}

void TDataDirectory::CommitTransaction(bool ForceFlush, bool ReleaseLocks, bool /*NoRemoteCall*/) {
  if (!FInTransaction || ReadOnly()) return;
  // The last table first.
  std::vector<TDataTable*> tables;
  const auto add = [&](TDataTable& Table) { tables.push_back(&Table); };
  if (FRestrictedTransaction) {
    FromLastToFirst(FTransactionDataTableList, add);
    CommitTables(tables, ForceFlush, ReleaseLocks);
  } else {
    FromLastToFirst(FDataTableList, add);
    TDataDirectoryLocks& locks = Locks();
    locks.TransWriteLockDataDirectory();
    try {
      CommitTables(tables, ForceFlush, ReleaseLocks);
    } catch (...) {
      try {
        locks.TransWriteUnlockDataDirectory();
      } catch (...) {
        // The commit's own failure is the one reported.
      }
      throw;
    }
    locks.TransWriteUnlockDataDirectory();
    if (ReleaseLocks) locks.TransUnlockDataDirectory();
  }
  if (ReleaseLocks) EndTransaction(ttCommit);
}

void TDataDirectory::RollbackTransaction(bool /*NoRemoteCall*/) {
  if (!FInTransaction || ReadOnly()) return;
  TAllSteps steps;
  const auto rollback = [&](TDataTable& Table) { steps.Run([&] { Table.RollbackTransaction(); }); };
  if (FRestrictedTransaction) {
    FromLastToFirst(FTransactionDataTableList, rollback);
  } else {
    FromLastToFirst(FDataTableList, rollback);
    steps.Run([&] { Locks().TransUnlockDataDirectory(); });
  }
  // The transaction is over also when a table failed to forget its changes.
  steps.Run([&] { EndTransaction(ttRollback); });
  steps.RaiseFirstFailure();
}

void TDataDirectory::EndTransaction(uint8_t TriggerType) {
  FInTransaction = false;
  FTransactionDataTableList.clear();
  Trigger(TriggerType, nullptr);
  CloseUnusedDataTables();
}

void TDataDirectory::CheckTransaction() {
  if (FInTransaction) CommitTransaction(true, true, false);
}

}  // namespace zeltim
