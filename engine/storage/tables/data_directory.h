// TDataDirectory, one open database of an engine session: a folder of table files, or the
// in-memory database "Memory". It owns the directory's lock-file manager, the shared open
// tables of the folder in this session, the cursors and statements opened on it, and its
// transactions. Cursors and statements create, open, close, rename and delete tables only
// through it, so that every user of a table in the session shares one TDataTable.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/engine_callbacks.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/directory_objects.h"
#include "engine/storage/values/handle_objects.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

class TDataSession;
class TDataDirectoryLocks;
class TTempWorkspace;

// Database names are cut to this many characters.
constexpr size_t MAX_DATA_DIRECTORY_NAME_LENGTH = 60;
// Table names are cut to this many characters.
constexpr size_t MAX_DATA_TABLE_NAME_LENGTH = 60;

// The table list is kept sorted by name (blanks trimmed, letter case ignored), each name
// once. A table stays in it from its first open or creation until its last counted use is
// closed outside a transaction, until the end of the transaction that kept it, or, when the
// directory keeps its tables open, until it is renamed or deleted or the directory goes.
class TDataDirectory : public THandleObject {
 public:
  // NewDirectory is the folder, ending in a delimiter; for the in-memory database the path it
  // was given or empty.
  TDataDirectory(TDataSession* Owner, const std::string& NewName, const std::string& NewDirectory);
  // Rolls back a running transaction, then frees the statements, the cursors and the tables,
  // each from the last to the first, and the lock-file manager.
  ~TDataDirectory() override;

  TDataSession* DataSession() const { return FDataSession; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  const std::string& Directory() const { return FDirectory; }
  // The name is "Memory" in any letter case: every file of the directory, the lock file
  // included, lives in memory.
  bool InMemory() const;
  // The folder without its trailing delimiter: the database's name in messages.
  std::string ProperDataDirectoryName() const;
  uint16_t ProgressPercent() const;

  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool Value) { FKeepTablesOpen = Value; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool Value) { FSuppressTriggers = Value; }

  // A session's private directory, which no open of a directory by name is given.
  bool SessionPrivate() const { return FSessionPrivate; }
  void SetSessionPrivate(bool Value) { FSessionPrivate = Value; }
  // The folder of this process's own that the directory's tables live in (a session's
  // private directory on disk), removed with what is left in it when the directory goes.
  void KeepWorkspace(std::unique_ptr<TTempWorkspace> Workspace) noexcept;

  // Users, counted by the session; never below 0.
  uint16_t UseCount() const { return FUseCount; }
  void IncUseCount();
  void DecUseCount();

  // The lock-file manager, created and opened on first use, so that a directory nothing was
  // done in has never touched its lock file.
  TDataDirectoryLocks& Locks();
  // The lock file is read-only or could not be opened: no table may be created, renamed or
  // deleted, tables open read-only and transactions do nothing. Opens the lock file.
  bool ReadOnly();
  // The lock file was opened, and found read-only or could not be opened; unlike ReadOnly
  // this opens nothing.
  bool FoundReadOnly() const;
  // 11013 for TableName when the directory is read-only.
  void CheckNotReadOnly(const std::string& TableName);

  // The object the dataset layer hands to the directory for its callbacks; owned.
  TCallbackObject* CallbackDatabaseObject() const { return FCallbackDatabaseObject.get(); }
  void SetCallbackDatabaseObject(std::unique_ptr<TCallbackObject> Value);
  void SetSteppedProgressCallback(void* ClientData, pSteppedProgressCallback Callback);
  void SetLogCallback(void* ClientData, pLogCallback Callback);

  // Set while Reset runs; the session does not free a directory that is resetting.
  bool Resetting() const { return FResetting; }
  // Frees the callback object, rolls back a running transaction and resets every statement;
  // ResetCursors also resets every cursor.
  void Reset(bool ResetCursors);

  // Cursors and statements register themselves when they are created on the directory and
  // unregister when they are freed. The directory frees those still registered when it goes.
  void AddDataCursor(TDirectoryObject* Cursor) { FDataCursorList.Add(Cursor); }
  void RemoveDataCursor(TDirectoryObject* Cursor) { FDataCursorList.Remove(Cursor); }
  void AddQueryStatement(TDirectoryObject* Statement) { FQueryStatementList.Add(Statement); }
  void RemoveQueryStatement(TDirectoryObject* Statement) { FQueryStatementList.Remove(Statement); }
  const TDirectoryObjectList& DataCursorList() const { return FDataCursorList; }
  const TDirectoryObjectList& QueryStatementList() const { return FQueryStatementList; }
  // The stepped progress callback's client data, then that of every cursor and statement.
  void CheckCallbacks(void* NewClientData);

  // ---- Tables (directory_tables.cpp) ----
  const std::vector<std::unique_ptr<TDataTable>>& DataTableList() const { return FDataTableList; }
  bool HasOpenTables() const { return !FDataTableList.empty(); }
  // The names of the folder's data files (in memory or on disk), without path and extension,
  // matched ignoring letter case. With PartialDirectory the files of every folder whose path
  // starts with this one's.
  void ListTableNames(std::vector<std::string>& TableNameList, bool PartialDirectory);
  // The table is open in this directory object, or (unless OpenOnly) its data file exists.
  // IsTemporary takes the temporary data extension in place of the data extension.
  bool DataTableExists(const std::string& SearchTableName, bool OpenOnly, bool IsTemporary);
  // A name, data extension included, that is neither open nor on disk: the first five digits
  // of the thread's number followed by the lowest free counter.
  std::string GetTempDataTableName();
  // Creates the table's files and answers the table, exclusive and open with one use. 11013
  // in a read-only directory, or when the table is in use or in a transaction. Without
  // OverwriteExisting, 13060 for a table that exists, tested in one step with the creation.
  TDataTable* CreateDataTable(const std::string& TableName, int32_t LocaleID,
                              uint16_t UserMajorVersion, uint16_t UserMinorVersion, bool Encrypted,
                              const std::string& Password, const std::string& Description,
                              int32_t IndexPageSize, int32_t BlobBlockSize, int32_t LastAutoIncID,
                              std::span<const TFieldDefinition> FieldDefinitions,
                              uint8_t SecondaryCount, const TIndexDefinitionSlots& IndexDefinitions,
                              bool IsTemporary, bool UseTemporaryFlag, bool IsResultSet,
                              bool OverwriteExisting = true);
  // Opens the table, sharing the object of an open one, and counts a use (a system open
  // counts none). An open is a client's when IsResultSet and IsSourceTable are equal. 11013
  // for an exclusive open of a table in use, or any open of a table used exclusively.
  TDataTable* OpenDataTable(const std::string& ExistingTableName,
                            const std::string& ExistingErrorTableName, bool IsExclusive,
                            bool IsTemporary, bool IsResultSet, bool IsSourceTable,
                            bool IsSystemOpen, bool DoHeaderChecks);
  // Closes one use of the table (or a system open) and frees the object once nothing holds
  // it. 11010 for a table not in the list.
  void CloseDataTable(TDataTable* ExistingDataTable, bool FreeIfTemporary, bool IsResultSet,
                      bool IsSourceTable, bool IsSystemOpen);
  // Renames or deletes the table's files; 11013 in a read-only directory or while the table
  // is in use or in a transaction. An idle object of the table is closed and freed first.
  void RenameDataTable(const std::string& ExistingTableName, TDataDirectory* NewDataDirectory,
                       const std::string& NewTableName, bool BackupExtensions);
  void DeleteDataTable(const std::string& ExistingTableName);
  // Closes every table without users; it is freed unless the directory keeps its tables
  // open and it is shared.
  void CloseUnusedDataTables();

  // ---- Transactions (directory_transactions.cpp) ----
  bool InTransaction() const { return FInTransaction; }
  // The running transaction covers a list of tables only: each table then takes its own
  // transaction byte, instead of the directory holding all of them.
  bool RestrictedTransaction() const { return FRestrictedTransaction; }
  void SetRestrictedTransaction(bool Value) { FRestrictedTransaction = Value; }
  // The tables of a restricted transaction in lock order.
  const std::vector<TDataTable*>& TransactionDataTableList() const {
    return FTransactionDataTableList;
  }
  // Nothing in a read-only directory or while a transaction runs. With table names (the data
  // extension may be given) the transaction covers those tables, opened for it when they
  // are not open, and takes their transaction bytes in ascending TableID order; without, it
  // covers every table, also those opened later, under all transaction bytes at once (10229).
  // A start that fails rolls back what it started and closes the tables it opened.
  // NoRemoteCall plays no part in a local session.
  void StartTransaction(bool NoRemoteCall, const std::vector<std::string>* TablesList);
  // Writes every table's changes, the last table first, all or nothing: when a table's write
  // fails, the tables written before it are put back as they were and every table stays in
  // the transaction with its locks. Without ReleaseLocks the transaction stays active with
  // its locks.
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks, bool NoRemoteCall);
  void RollbackTransaction(bool NoRemoteCall);
  // Commits a running transaction and ends it; callers that change table structure call it
  // first.
  void CheckTransaction();

  // ---- Backup and restore (directory_backup.cpp, directory_restore.cpp) ----
  // Reports go to the stepped progress and log callbacks whenever they are set; SendProgress
  // and SendLog play no part in a local session. Backup and Restore log one error line and
  // answer false on any failure of their work, never raising.
  // Writes the listed tables (a data extension on a name is tolerated) into the backup file
  // BackupName, compressed at level 1 to 9 or raw with 0, while no other process can change
  // a table of the directory. The file is written beside BackupName and replaces it only
  // once complete and on disk, so a failure leaves an earlier backup of that name as it was.
  bool Backup(const std::string& BackupName, const std::string& BackupDescription,
              uint8_t Compression, const std::vector<std::string>& BackupTables, bool SendProgress,
              bool SendLog);
  // The backup's description, date and table names; false for a file that is not a valid
  // backup, the outputs then holding what was read.
  bool BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                  zplat::TDateTime& BackupDateTime, std::vector<std::string>& BackupTables);
  // Restores the tables of the backup file whose names are listed (folder and data extension
  // ignored, letter case too), while no other process can read or change a table of the
  // directory. All or nothing: the new files are written beside the tables and swapped in
  // only when every wanted table was read whole; a table in use anywhere gives 11013 before
  // any file moves.
  bool Restore(const std::string& BackupName, const std::vector<std::string>& BackupTables,
               bool SendProgress, bool SendLog);

 private:
  // The commit of the tables in the order given (see CommitTransaction).
  void CommitTables(const std::vector<TDataTable*>& Tables, bool ForceFlush, bool ReleaseLocks);
  // A copy's progress, reported under FileName: the table's own file, also while the copy
  // writes a temporary in its place.
  struct TCopyReport {
    TDataDirectory* Directory;
    std::string FileName;
  };
  static void ReportCopyProgress(void* ClientData, const std::string& FileName,
                                 uint8_t PercentDone);
  // The step is the file's name without folder and extension followed by " (data)",
  // " (indexes)" or " (BLOBs)"; files of other extensions are not reported.
  void DoCopyProgress(const std::string& FileName, uint8_t PercentDone);
  void DoLog(const std::string& Message);
  // The date and time of now as the log shows it: the user's short date and long time.
  static std::string LogDateTime();
  // The 8-bit message of the failure being handled, for the log.
  static std::string FailureMessage(std::exception_ptr Failure);
  // Gives up this directory's idle object of the table so that its files can be replaced:
  // 11013 when the table has users or is in a transaction.
  void ReleaseIdleTable(const std::string& TableName);

  // The place of the name in the table list, or where it belongs; true when it is there.
  bool LocateDataTable(const std::string& TableName, size_t& Position) const;
  TDataTable* FindDataTable(const std::string& TableName) const;
  void InsertDataTable(std::unique_ptr<TDataTable> Table);
  // Takes the table out of the lists and frees it.
  void FreeDataTable(TDataTable* Table) noexcept;
  void FreeDataTables() noexcept;
  [[noreturn]] void RaiseTableError(uint16_t Code, const std::string& TableName) const;
  // Joins a running unrestricted transaction.
  void JoinTransaction(TDataTable& Table);
  void RenameOrDelete(const std::string& ExistingTableName, TDataDirectory* NewDataDirectory,
                      const std::string& NewTableName, bool BackupExtensions, bool Delete);
  void Trigger(uint8_t TriggerType, const std::vector<std::string>* TablesList);
  void EndTransaction(uint8_t TriggerType);

  TDataSession* FDataSession;
  std::string FName;
  std::string FDirectory;
  bool FKeepTablesOpen = false;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
  std::vector<std::unique_ptr<TDataTable>> FDataTableList;
  std::vector<TDataTable*> FTransactionDataTableList;
  TDirectoryObjectList FDataCursorList;
  TDirectoryObjectList FQueryStatementList;
  uint16_t FUseCount = 0;
  bool FResetting = false;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  bool FSuppressTriggers = false;
  bool FSessionPrivate = false;
  THook<pSteppedProgressCallback> FSteppedProgress;
  THook<pLogCallback> FLog;
  std::unique_ptr<TCallbackObject> FCallbackDatabaseObject;
  std::unique_ptr<TTempWorkspace> FWorkspace;
};

}  // namespace zeltim
