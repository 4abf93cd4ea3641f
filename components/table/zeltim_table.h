// TZELTIMTable, the dataset of one engine table opened by name in its database's directory:
// index selection, the component copies of the table's field and index definitions, the
// table's header information and locks, and the table-level operations (create, alter, add and
// delete indexes, empty, delete, rename, copy, optimise, verify, repair, upgrade).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/dataset/zeltim_db_dataset.h"
#include "components/definitions/zeltim_field_defs.h"
#include "components/definitions/zeltim_index_defs.h"
#include "platform/db/links/master_data_link.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TDataCursor;

class TZELTIMTable : public TZELTIMDBDataSet {
 public:
  explicit TZELTIMTable(zplat::TComponent* AOwner = nullptr);
  // Closes the table, then frees the stop-word list and both collections.
  ~TZELTIMTable() override;

  // --- names and opening settings, changed only while the table is closed
  const std::string& TableName() const { return FTableName; }
  // "\" is a path delimiter like "/"; a name with a path part ("/" or ":") sets DatabaseName
  // to the folder with its trailing "/" and keeps the file name alone.
  void SetTableName(const std::string& Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  // After opening the cursor's answer: the engine may open a table read-only.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool CanModify() override;
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}  // a constant; writing is ignored

  // --- the index the table is read in: an index name, or key field names separated by ";"
  // (the first index they lead); setting one clears the other.
  std::string IndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(const std::string& Value);
  std::string IndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(const std::string& Value);
  // The names of the index definitions, brought up to date first.
  void GetIndexNames(zplat::TStringList& List);

  // --- the component's copies of the table's definitions
  // The table's own field definitions; the framework's are TDataSet::FieldDefs.
  TZELTIMFieldDefs& FieldDefs() const { return *FFieldDefs; }
  TZELTIMIndexDefs& IndexDefs() const { return *FIndexDefs; }
  // Set by any change of FieldDefs or IndexDefs other than their filling from the engine.
  // No form is written: the flag is kept for the program to read.
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }

  // --- the table and its header, from the open cursor or else from the files
  // False without raising for an empty name or missing files; an open table is there.
  bool Exists();
  int PhysicalRecordCount();
  int32_t IndexPageSize();
  int32_t BlobBlockSize();
  int32_t LastAutoIncValue();
  std::string VersionNum();
  uint16_t UserMajorVersion();
  uint16_t UserMinorVersion();
  int32_t LocaleID();
  bool Encrypted();
  std::string Password();
  std::string Description();
  zplat::TDateTime LastUpdated();
  // The fields of the full-text index separated by ";".
  std::string TextIndexFields();
  // The table's own copy of the stop words; it stays the table's.
  const zplat::TStringList& TextIndexStopWords();
  // The member characters 1 to 255 of each set, in ascending order.
  std::string TextIndexSpaceChars();
  std::string TextIndexIncludeChars();
  // The database's directory and the table name; open table required.
  std::string FullTableName();
  int64_t TableSize();

  // --- locks; open table required
  void LockTable();
  void UnlockTable();
  bool RecordIsLocked();
  bool TableIsLocked();
  bool LockSemaphore(int32_t Value);
  bool UnlockSemaphore(int32_t Value);

  // Takes the position of Table, another open component on the same table of the same
  // database; "Source and destination tables are incompatible" otherwise.
  void GotoCurrent(TZELTIMTable* Table);

  // --- indexes: on the open table (browse mode, exclusive) or on the closed one
  void AddIndex(const std::string& Name, const std::string& Fields, zplat::TIndexOptions Options,
                const std::string& DescFields = {},
                TIndexCompression Compression = TIndexCompression::icNone,
                bool NoKeyStatistics = false);
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();

  // --- table-level operations
  // On the closed table, from FieldDefs and IndexDefs (FieldDefs first filled from the
  // persistent fields or the framework's definitions when empty). Stop words nullptr and
  // empty character sets keep the engine's defaults (creating) or the table's (altering).
  void CreateTable(int32_t NewLocaleID = 0, uint16_t NewUserMajorVersion = 1,
                   uint16_t NewUserMinorVersion = 0, bool NewEncrypted = false,
                   const std::string& NewPassword = {}, const std::string& NewDescription = {},
                   int32_t NewIndexPageSize = 4096, int32_t NewBlobBlockSize = 512,
                   int32_t NewLastAutoIncValue = -1, const std::string& NewTextIndexFields = {},
                   const zplat::TStringList* NewTextIndexStopWords = nullptr,
                   const std::string& NewTextIndexSpaceChars = {},
                   const std::string& NewTextIndexIncludeChars = {});
  // A field definition's FieldNo names the field whose data moves into it; definitions
  // without one are new fields, numbered above every field the table has now.
  void AlterTable(int32_t NewLocaleID = 0, uint16_t NewUserMajorVersion = 1,
                  uint16_t NewUserMinorVersion = 0, bool NewEncrypted = false,
                  const std::string& NewPassword = {}, const std::string& NewDescription = {},
                  int32_t NewIndexPageSize = 4096, int32_t NewBlobBlockSize = 512,
                  int32_t NewLastAutoIncValue = -1, const std::string& NewTextIndexFields = {},
                  const zplat::TStringList* NewTextIndexStopWords = nullptr,
                  const std::string& NewTextIndexSpaceChars = {},
                  const std::string& NewTextIndexIncludeChars = {}, bool SuppressBackups = false);
  // Every record removed; on the open table its buffers are emptied too.
  void EmptyTable();
  // The following run on the closed table only.
  void DeleteTable();
  void RenameTable(const std::string& NewTableName);
  // NewDatabaseName: a folder, "Memory", a database component of the session, or empty for
  // the table's own directory.
  void CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName,
                 bool CopyData = true);
  void OptimizeTable(const std::string& OptimizeIndexName = {}, bool SuppressBackups = false);
  // True when the table is sound.
  bool VerifyTable();
  // True when nothing needed repair.
  bool RepairTable(bool ForceIndexRebuild = false);
  void UpgradeTable();

  void DataEvent(zplat::TDataEvent Event, intptr_t Info) override;

  // --- key searches and ranges in the active index
  using TZELTIMDataSet::ApplyRange;
  using TZELTIMDataSet::CancelRange;
  using TZELTIMDataSet::EditKey;
  using TZELTIMDataSet::EditRangeEnd;
  using TZELTIMDataSet::EditRangeStart;
  using TZELTIMDataSet::FindKey;
  using TZELTIMDataSet::FindNearest;
  using TZELTIMDataSet::GetIndexField;
  using TZELTIMDataSet::GotoKey;
  using TZELTIMDataSet::GotoNearest;
  using TZELTIMDataSet::IndexFieldCount;
  using TZELTIMDataSet::KeyFieldCount;
  using TZELTIMDataSet::SetIndexField;
  using TZELTIMDataSet::SetKey;
  using TZELTIMDataSet::SetKeyFieldCount;
  using TZELTIMDataSet::SetRange;
  using TZELTIMDataSet::SetRangeEnd;
  using TZELTIMDataSet::SetRangeStart;

  // --- the master-detail link: the table keeps to the records whose key fields equal the
  // master's MasterFields (names separated by ";")
  zplat::TDataSource* MasterSource() const { return FMasterLink->DataSource(); }
  // "Circular data links are not allowed" when the source's dataset follows this table.
  void SetMasterSource(zplat::TDataSource* Value);
  const std::string& MasterFields() const { return FMasterLink->FieldNames(); }
  void SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }
  zplat::TDataSource* GetDataSource() const override { return MasterSource(); }
  // The master's fields named by MasterFields and this table's key fields they meet.
  void GetDetailLinkFields(std::vector<zplat::TField*>& MasterFields,
                           std::vector<zplat::TField*>& DetailFields);

  // --- delimited import and export and table streams (table_import_export.cpp), on the own
  // cursor or, closed, on a cursor of its own opened shared
  void ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                   const zplat::TStringList* FieldsToImport, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecSeparator) override;
  void ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                   const zplat::TStringList* FieldsToExport, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecSeparator) override;
  void LoadFromStream(zplat::TStream& SourceStream) override;
  void SaveToStream(zplat::TStream& DestStream) override;

 protected:
  // --- opening
  TDataCursor* CreateCursor() override;
  // Puts the master link's range on the cursor, at open and after each index change.
  void AttachIndexAndLinks() override;
  // A new record takes the master's values in its key fields before OnNewRecord runs.
  void FireOnNewRecord() override;
  // The cursor's name for the stored index: empty, the stored name, or the index that the
  // stored field names lead ("No index for fields '%s'").
  std::string ResolveIndexName();

  // --- definitions
  // Reads the framework's definitions and FieldDefs from the own cursor or a shared
  // maintenance cursor.
  void LoadFieldDefsFromCursor() override;
  void ClearFieldDefs() override;
  void AddFieldDefFromEngine(const TEngineFieldValues& Values) override;
  // Brings IndexDefs up to date; what IndexDefs.Update runs.
  virtual void RefreshIndexDefs();

  // The master link is kept aside and detached with the filters, and comes back with them
  // (table_import_export.cpp).
  void SuspendFilters() override;
  void ResumeFilters() override;

  // --- cursors of table-level operations
  // A new cursor on the table in the database's directory, opened when Open is set; a
  // failure frees it. A database-use flag must be held.
  TDataCursor* OpenMaintenanceCursor(bool ExclusiveUse, bool Open);
  // Closes and frees a maintenance cursor; the own cursor (and the real one behind cached
  // updates) stays.
  void CloseMaintenanceCursor(TDataCursor* Cursor);

 private:
  friend class TTableUseFlag;
  friend class TTableCursorScope;

  // The stored index and its cursor switch.
  void ChangeIndex(const std::string& Name, bool FieldsIndex);
  // After an index was added or deleted on the own cursor: the cursor back on the table's
  // index (the primary one when that index is gone), the buffers laid out for it, the links
  // applied again and the records read afresh.
  void ReturnToTableIndex();
  // FieldDefs filled from the persistent fields or the framework's definitions when empty.
  void FillFieldDefs();
  // The work CreateTable and AlterTable share.
  void WriteTableStructure(bool Alter, int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                           uint16_t NewUserMinorVersion, bool NewEncrypted,
                           const std::string& NewPassword, const std::string& NewDescription,
                           int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                           int32_t NewLastAutoIncValue, const std::string& NewTextIndexFields,
                           const zplat::TStringList* NewTextIndexStopWords,
                           const std::string& NewTextIndexSpaceChars,
                           const std::string& NewTextIndexIncludeChars, bool SuppressBackups);
  // A header value from the open cursor or the closed table's files.
  template <typename TResult, typename TRead>
  TResult ReadHeader(bool RealCursor, TRead&& Read);
  // Runs Body on the own cursor or a maintenance cursor opened shared, flag held.
  template <typename TBody>
  void WithSharedCursor(int Flag, TBody&& Body);
  // Runs Body on a maintenance cursor of the closed table, exclusive and not opened.
  template <typename TBody>
  void WithClosedTableCursor(TBody&& Body);
  // The own cursor's change of indexes (after the browse-mode check) or an exclusive
  // maintenance cursor's; the own cursor returns to the table's index afterwards.
  template <typename TBody>
  void ChangeIndexes(TBody&& Body);

  // The master link's steps.
  void LoadLinkRange(const std::vector<zplat::TField*>& MasterFields);
  void MasterChanged();
  void MasterDisabled();

  // What SuspendFilters kept of the master link.
  zplat::TDataSource* FSaveMasterSource = nullptr;
  std::string FSaveMasterFields;

  bool FStoreDefs = false;
  // Set while the engine fills or clears the definitions, so that StoreDefs stays as it is.
  bool FAddingTableDef = false;
  bool FClearingTableDef = false;
  std::unique_ptr<TZELTIMFieldDefs> FFieldDefs;
  std::unique_ptr<TZELTIMIndexDefs> FIndexDefs;
  bool FExclusive = false;
  bool FReadOnly = false;
  // FIndexName holds key field names (IndexFieldNames) rather than an index name.
  bool FFieldsIndex = false;
  std::string FTableName;
  std::string FIndexName;
  zplat::TStringList FTempStopWords;
  std::unique_ptr<zplat::TMasterDataLink> FMasterLink;
};

}  // namespace zeltim
