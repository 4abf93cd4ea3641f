// The directory's shared open tables: the sorted table list, listing and finding tables, and
// creating, opening, closing, renaming and deleting them so that every user of a table in
// the session shares one object, with the rules on who may use a table exclusively.
#include <cstdlib>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/list_comparisons.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/table_swap.h"
#include "engine/storage/text/folder_names.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

// An open is a client's (and counted as one) unless it is a result set or a source table
// alone.
bool CountsAsClient(bool IsResultSet, bool IsSourceTable) { return IsResultSet == IsSourceTable; }

std::string FolderOf(const std::string& FileName) {
  size_t split = FileName.size();
  while (split > 0 && !IsPathDelimiter(FileName[split - 1])) --split;
  return FileName.substr(0, split);
}

}  // namespace

// ---- The table list ----

bool TDataDirectory::LocateDataTable(const std::string& TableName, size_t& Position) const {
  size_t low = 0;
  size_t high = FDataTableList.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int order = CompareTableName(FDataTableList[middle]->TableName(), TableName);
    if (order == 0) {
      Position = middle;
      return true;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  Position = low;
  return false;
}

TDataTable* TDataDirectory::FindDataTable(const std::string& TableName) const {
  size_t position = 0;
  return LocateDataTable(TableName, position) ? FDataTableList[position].get() : nullptr;
}

void TDataDirectory::InsertDataTable(std::unique_ptr<TDataTable> Table) {
  size_t position = 0;
  LocateDataTable(Table->TableName(), position);
  FDataTableList.insert(FDataTableList.begin() + static_cast<std::ptrdiff_t>(position),
                        std::move(Table));
}

void TDataDirectory::FreeDataTable(TDataTable* Table) noexcept {
  std::erase(FTransactionDataTableList, Table);
  for (auto entry = FDataTableList.begin(); entry != FDataTableList.end(); ++entry) {
    if (entry->get() != Table) continue;
    // Out of the list before its destructor closes it.
    std::unique_ptr<TDataTable> freed = std::move(*entry);
    FDataTableList.erase(entry);
    return;
  }
}

void TDataDirectory::FreeDataTables() noexcept {
  while (!FDataTableList.empty()) {
    std::unique_ptr<TDataTable> freed = std::move(FDataTableList.back());
    FDataTableList.pop_back();
  }
}

// ---- Finding and naming tables ----

void TDataDirectory::ListTableNames(std::vector<std::string>& TableNameList,
                                    bool PartialDirectory) {
  TDataEngine& engine = *GetDataEngine();
  const std::string& extension = engine.DataExtension();
  TableNameList.clear();
  if (PartialDirectory) {
    engine.GetFileNames(InMemory(), DropTrailingBackslash(FDirectory) + "*/*" + extension, false,
                        false, TableNameList);
    return;
  }
  if (!InMemory()) {
    FinishWaitingSwapsInFolder(*this);
    engine.GetFileNames(false, FDirectory + "*" + extension, false, false, TableNameList);
    return;
  }
  // The mask's "*" also matches delimiters, and the in-memory files of every folder are in
  // one list: only those of this folder are its tables.
  std::vector<std::string> names;
  engine.GetFileNames(true, FDirectory + "*" + extension, true, false, names);
  for (const std::string& name : names) {
    const std::string folder = FolderOf(name);
    if (SameMemoryFolder(folder, FDirectory)) TableNameList.push_back(name.substr(folder.size()));
  }
}

bool TDataDirectory::DataTableExists(const std::string& SearchTableName, bool OpenOnly,
                                     bool IsTemporary) {
  const TDataEngine& engine = *GetDataEngine();
  const std::string& extension = IsTemporary ? engine.DataTempExtension() : engine.DataExtension();
  const std::string search =
      BareFileName(SearchTableName, extension).substr(0, MAX_DATA_TABLE_NAME_LENGTH);
  if (FindDataTable(search) != nullptr) return true;
  if (OpenOnly) return false;
  // A kill between the moves of a swap can leave the data file only under its waiting name:
  // the table is there all the same once the swap is finished.
  if (!IsTemporary) FinishPendingTableFileSetSwap(*this, SearchTableName);
  return GetDataEngine()->FileExists(
      ForceFileExt(FDirectory + SearchTableName, extension, extension), InMemory(), false);
}

std::string TDataDirectory::GetTempDataTableName() {
  const std::string prefix =
      std::to_string(std::llabs(static_cast<long long>(CurrentThreadNumber()))).substr(0, 5);
  const std::string& extension = GetDataEngine()->DataExtension();
  for (uint64_t counter = 0;; ++counter) {
    std::string name = prefix + std::to_string(counter) + extension;
    if (!DataTableExists(name, false, true)) return name;
  }
}

// ---- Creating, opening and closing ----

TDataTable* TDataDirectory::CreateDataTable(
    const std::string& TableName, int32_t LocaleID, uint16_t UserMajorVersion,
    uint16_t UserMinorVersion, bool Encrypted, const std::string& Password,
    const std::string& Description, int32_t IndexPageSize, int32_t BlobBlockSize,
    int32_t LastAutoIncID, std::span<const TFieldDefinition> FieldDefinitions,
    uint8_t SecondaryCount, const TIndexDefinitionSlots& IndexDefinitions, bool IsTemporary,
    bool UseTemporaryFlag, bool IsResultSet, bool OverwriteExisting) {
  CheckNotReadOnly(TableName);
  std::unique_ptr<TDataTable> created;
  TDataTable* table = FindDataTable(TableName);
  // A table the directory holds has its files.
  if (table != nullptr && !OverwriteExisting) RaiseTableError(ZELTIM_TABLEEXISTS, TableName);
  if (table != nullptr) {
    if (table->UseCount() > 0 || table->InTransaction()) {
      RaiseTableError(ZELTIM_OSEACCES, TableName);
    }
    // An idle object may still hold its files open (a directory that keeps its tables open,
    // or an open for a transaction); they are closed before new ones are made in their place.
    table->CloseTable(false, true);
    table->SetReadOnly(false);
  } else {
    created = std::make_unique<TDataTable>(this);
    created->SetTableName(TableName);
    table = created.get();
  }
  // A swap a kill left waiting would later put its set over the new table.
  if (!IsTemporary) FinishPendingTableFileSetSwap(*this, TableName);
  table->SetExclusive(true);
  table->SetTemporary(IsTemporary);
  table->CreateTable(LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password, Description,
                     IndexPageSize, BlobBlockSize, LastAutoIncID, FieldDefinitions, SecondaryCount,
                     IndexDefinitions, UseTemporaryFlag, IsResultSet, OverwriteExisting);
  if (created) InsertDataTable(std::move(created));
  return table;
}

void TDataDirectory::JoinTransaction(TDataTable& Table) {
  if (FInTransaction && !FRestrictedTransaction) Table.StartTransaction();
}

TDataTable* TDataDirectory::OpenDataTable(const std::string& ExistingTableName,
                                          const std::string& ExistingErrorTableName,
                                          bool IsExclusive, bool IsTemporary, bool IsResultSet,
                                          bool IsSourceTable, bool IsSystemOpen,
                                          bool DoHeaderChecks) {
  const bool client = CountsAsClient(IsResultSet, IsSourceTable);
  if (TDataTable* table = FindDataTable(ExistingTableName)) {
    if (IsSystemOpen) return table;
    if (table->UseCount() > 0 || table->InTransaction()) {
      // A table held only by a transaction keeps the mode it was opened in.
      if ((table->Exclusive() || IsExclusive) && table->UseCount() > 0) {
        RaiseTableError(ZELTIM_OSEACCES, ExistingErrorTableName.empty() ? ExistingTableName
                                                                        : ExistingErrorTableName);
      }
      table->OpenTable(false, DoHeaderChecks);
      if (client) table->IncClientUseCount();
      return table;
    }
    // Nobody uses the table; its files may still be open (kept open, or opened for a
    // transaction). Files open in another mode than asked for are closed first, so that the
    // open below takes the mode asked for.
    if (table->Exclusive() != IsExclusive || table->Temporary() != IsTemporary) {
      table->CloseTable(false, true);
    }
    table->SetExclusive(IsExclusive);
    table->SetTemporary(IsTemporary);
    table->OpenTable(false, DoHeaderChecks);
    try {
      if (!IsResultSet) JoinTransaction(*table);
    } catch (...) {
      table->CloseTable(false, false);
      throw;
    }
    if (client) table->IncClientUseCount();
    return table;
  }

  auto table = std::make_unique<TDataTable>(this);
  table->SetTableName(ExistingTableName);
  table->SetErrorTableName(ExistingErrorTableName);
  table->SetExclusive(IsExclusive);
  table->SetTemporary(IsTemporary);
  table->SetReadOnly(ReadOnly());
  table->OpenTable(IsSystemOpen, DoHeaderChecks);
  if (!IsSystemOpen && client) table->IncClientUseCount();
  if (!IsResultSet) JoinTransaction(*table);
  TDataTable* result = table.get();
  InsertDataTable(std::move(table));
  return result;
}

void TDataDirectory::CloseDataTable(TDataTable* ExistingDataTable, bool FreeIfTemporary,
                                    bool IsResultSet, bool IsSourceTable, bool IsSystemOpen) {
  if (ExistingDataTable == nullptr ||
      FindDataTable(ExistingDataTable->TableName()) != ExistingDataTable) {
    RaiseTableError(ZELTIM_OSENOENT,
                    ExistingDataTable != nullptr ? ExistingDataTable->ProperTableName() : "");
  }
  TDataTable& table = *ExistingDataTable;
  if (IsSystemOpen) {
    table.CloseTable(FreeIfTemporary, true);
    if (table.UseCount() == 0 && !table.InTransaction()) FreeDataTable(&table);
    return;
  }
  if (table.UseCount() > 0) table.CloseTable(FreeIfTemporary, false);
  if (table.UseCount() == 0 && !table.InTransaction() && (!FKeepTablesOpen || table.Exclusive())) {
    FreeDataTable(&table);
  } else if (CountsAsClient(IsResultSet, IsSourceTable)) {
    table.DecClientUseCount();
  }
}

void TDataDirectory::CloseUnusedDataTables() {
  // From the last to the first: a freed table leaves the places below it as they were.
  for (size_t i = FDataTableList.size(); i-- > 0;) {
    if (i >= FDataTableList.size()) continue;
    TDataTable* table = FDataTableList[i].get();
    if (table->UseCount() == 0) CloseDataTable(table, true, false, false, false);
  }
}

// ---- Renaming and deleting ----

void TDataDirectory::RenameDataTable(const std::string& ExistingTableName,
                                     TDataDirectory* NewDataDirectory,
                                     const std::string& NewTableName, bool BackupExtensions) {
  RenameOrDelete(ExistingTableName, NewDataDirectory, NewTableName, BackupExtensions, false);
}

void TDataDirectory::DeleteDataTable(const std::string& ExistingTableName) {
  RenameOrDelete(ExistingTableName, nullptr, {}, false, true);
}

void TDataDirectory::RenameOrDelete(const std::string& ExistingTableName,
                                    TDataDirectory* NewDataDirectory,
                                    const std::string& NewTableName, bool BackupExtensions,
                                    bool Delete) {
  CheckNotReadOnly(ExistingTableName);
  std::unique_ptr<TDataTable> table;
  if (TDataTable* listed = FindDataTable(ExistingTableName)) {
    // Its files must not change under a transaction that has not ended.
    if (listed->UseCount() > 0 || listed->InTransaction()) {
      RaiseTableError(ZELTIM_OSEACCES, ExistingTableName);
    }
    // An idle object has no users, and after the operation it would name files that are
    // gone: it is taken out of the list and freed afterwards, its files closed for good
    // first, also where the directory keeps its tables open. A table's unwritten changes
    // are written unless the table is being deleted.
    listed->CloseTable(Delete, true);
    size_t position = 0;
    LocateDataTable(ExistingTableName, position);
    table = std::move(FDataTableList[position]);
    FDataTableList.erase(FDataTableList.begin() + static_cast<std::ptrdiff_t>(position));
    std::erase(FTransactionDataTableList, listed);
  } else {
    table = std::make_unique<TDataTable>(this);
    table->SetTableName(ExistingTableName);
  }
  // The files the name stands for are those of the last swap, finished if a crash cut it
  // short.
  FinishTableFileSetSwap(*this, ExistingTableName);
  if (Delete) {
    table->DeleteTable();
  } else {
    table->RenameTable(NewDataDirectory, NewTableName, BackupExtensions);
  }
}

}  // namespace zeltim
