// TZELTIMDataSet, the framework's record protocol over an engine cursor: opening and closing,
// the record buffers (record image, calculated fields, record information, bookmark),
// fetching, editing, posting, deleting and cancelling through the cursor, bookmarks, record
// numbers and counts. What cursor it reads is the subclass's (CreateCursor).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/dataset/cached_update_events.h"
#include "components/dataset/dataset_events.h"
#include "components/dataset/key_buffers.h"
#include "components/dataset/zeltim_base_dataset.h"
#include "engine/storage/index/index_definition.h"

namespace zplat {
class TStream;
class TStringList;
}  // namespace zplat

namespace zeltim {

class TZELTIMDataSetUpdateObject;

// How far the cursor's filters are answered from indexes.
enum class TFilterOptimizeLevel { foNone, foPartial, foFull };

// The key buffers of ranges and key searches, each a record image after 8 bytes of its own.
constexpr int KEY_BUFFER_COUNT = 6;
constexpr int KEY_BUFFER_INFO_SIZE = 8;
// The record information after the calculated fields: record number, then the bookmark flag.
constexpr int RECORD_INFO_SIZE = 8;
constexpr int RECORD_INFO_FLAG_OFFSET = 4;

class TZELTIMDataSet : public TZELTIMBaseDataSet {
 public:
  explicit TZELTIMDataSet(zplat::TComponent* AOwner = nullptr);
  // A subclass closes the dataset in its own destructor, while its CreateCursor and
  // FreeCursor still exist.
  ~TZELTIMDataSet() override;

  // --- records, counts and positions
  // Whether Buffer now holds the cursor's current record, read afresh without a lock.
  bool GetCurrentRecord(zplat::TRecordBuffer Buffer) override;
  // With FilterRecordCounts off, a filtered cursor (or a live result over a source table)
  // answers the table's total; otherwise the records the filters and range let through.
  int RecordCount() override;
  int FilterRecordCount();
  bool IsSequenced() override;
  int RecNo() override;
  void SetRecNo(int Value) override;
  int RecordSize() const { return FRecordSize; }
  int32_t RecordID();
  void SetRecordID(int32_t Value);
  // 32 upper-case hexadecimal characters, byte by byte in storage order.
  std::string RecordHash();
  bool CanModify() override { return FCanModify; }
  int KeySize() const { return FKeySize; }
  TFilterOptimizeLevel FilterOptimizeLevel();
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  bool CachingUpdates() const { return FCachingUpdates; }
  // Writes the table's buffers when this cursor alone has it open outside a transaction;
  // the operating system's buffers always.
  void FlushBuffers();

  // --- bookmarks: a bookmark of another size than BookmarkSize is never read
  int CompareBookmarks(const zplat::TBookmark& First, const zplat::TBookmark& Second) override;
  bool BookmarkValid(const zplat::TBookmark& Bookmark) override;

  // --- settings
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool Value);
  // A new record starts as a copy of the current one.
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
  // Records the cursor reads at once, and its read-ahead; values below 1 are ignored.
  int32_t RemoteReadSize() const { return FRemoteReadSize; }
  void SetRemoteReadSize(int32_t Value);
  int32_t LocalReadSize() const { return FLocalReadSize; }
  void SetLocalReadSize(int32_t Value);

  // --- the active index
  // Reads the active index's key fields, key size and case flag from the cursor.
  void GetIndexInfo();
  // Makes the named index the cursor's (UTF-8) and lays the buffers out for its bookmark
  // size; when the buffers cannot be made again the dataset closes and the failure passes on.
  // Without KeepPosition the cursor is not first put on the active record: after indexes
  // changed under the cursor, the buffers' bookmarks belong to an index it no longer reads.
  void SwitchToIndex(const std::string& IndexName, bool KeepPosition = true);

  // --- field values
  bool GetFieldData(zplat::TField* Field, void* Buffer) override;
  // By engine field number.
  bool GetFieldData(int FieldNo, void* Buffer);
  void StoreFieldData(zplat::TField* Field, const void* Buffer) override;
  // "Field '%s' cannot be modified" in the old-value state.
  void WriteStateFieldValue(zplat::TDataSetState State, zplat::TField* Field,
                            const zplat::TVariant& Value) override;

  // --- BLOB values
  // The whole value of a BLOB field of the state's record into Buffer (grown to the size
  // when shorter); the size, 0 without a record.
  int GetBlobFieldData(int FieldNo, zplat::TBytes& Buffer);
  // A TZELTIMBlobStream over a BLOB field of the state's record.
  std::unique_ptr<zplat::TStream> CreateBlobStream(zplat::TField* Field,
                                                   zplat::TBlobStreamMode Mode) override;

  // --- key editing: ending the key-editing state after the framework's own step
  void Post() override;
  void Cancel() override;
  // Whether the cursor keeps to a key range; false without a cursor.
  bool Ranged() const;

  // --- reports of the long operations; the engine sends each kind only while its event is
  // assigned (the table and the query publish them).
  TDataSetProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TDataSetProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress,
      OnSaveToStreamProgress;
  TDataSetSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TDataSetLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

  // --- filters, record search, Locate and Lookup (dataset_filters.cpp, dataset_search.cpp,
  // dataset_locate.cpp). On a closed dataset the setters only store; filters are built at open.
  void SetFilter(const std::string& Value) override;
  void SetFilterOptions(zplat::TFilterOptions Value) override;
  // A failed activation leaves Filtered as it was and none of the new filters installed.
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(zplat::TFilterRecordEvent Value) override;
  // Up to 128 key fields; loPartialKey counts only for a last key field of type ftString.
  bool Locate(const std::string& KeyFields, const zplat::TVariant& KeyValues,
              zplat::TLocateOptions Options) override;
  // No scroll events; the active record stays as it was.
  zplat::TVariant Lookup(const std::string& KeyFields, const zplat::TVariant& KeyValues,
                         const std::string& ResultFields) override;

  // --- delimited import and export, table streams, cached updates and the update object
  // (dataset_import_export.cpp, dataset_cached_updates.cpp, dataset_update_object.cpp)
  // Import and export of delimited text and table streams work on the dataset's table, which
  // only a subclass knows; the base raises. FieldsToImport and FieldsToExport name fields of
  // the table (nullptr: all, in field order); with ReadHeaders the file's first line names
  // the columns instead.
  virtual void ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                           const zplat::TStringList* FieldsToImport, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecSeparator);
  virtual void ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                           const zplat::TStringList* FieldsToExport, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecSeparator);
  // The stream's records are appended to the table.
  virtual void LoadFromStream(zplat::TStream& SourceStream);
  // The visible records in the current order replace the stream's contents.
  virtual void SaveToStream(zplat::TStream& DestStream);
  // From BeginCachedUpdates on the open dataset works on a private copy of its visible
  // records, without filters, range or master link; ApplyCachedUpdates writes the copy's
  // changes into the table and CancelCachedUpdates drops them. Both end caching, also when
  // they fail, and bring the filters, range and master link back.
  void BeginCachedUpdates();
  void ApplyCachedUpdates();
  void CancelCachedUpdates();
  // Asked for every change the table refuses while cached updates are applied.
  TCachedUpdateErrorEvent OnCachedUpdateError;
  TZELTIMDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  // An object belongs to one dataset at a time: another dataset naming it lets it go.
  void SetUpdateObject(TZELTIMDataSetUpdateObject* Value);

 protected:
  // Switches the filters on for a search while Filtered is off.
  void SetInternalFiltering(bool Value);
  // A new, inactive filter on the cursor; 0 without a cursor. A text the engine cannot parse
  // raises its filter error and adds nothing.
  int32_t CreateExpressionFilter(const std::string& Text, zplat::TFilterOptions Options);
  int32_t CreateEventFilter();
  // Drops the slot's filter and puts NewHandle in its place, active while filtering is on.
  void InstallFilter(int32_t& Slot, int32_t NewHandle);
  // Builds both filters afresh; a failure drops what it installed and passes on.
  void ActivateFilters();
  // Switches both filters off; their handles stay.
  void DeactivateFilters();
  // A bad text raises and leaves the installed filter, the text and the options as they were.
  void ChangeFilterText(const std::string& Text, zplat::TFilterOptions Options);
  bool SearchRecord(bool Restart, bool GoForward) override;
  // The search values in the temporary buffer and the cursor's locate; the cursor stands on
  // the record found.
  bool LocateRecord(const std::string& KeyFields, const zplat::TVariant& KeyValues,
                    zplat::TLocateOptions Options);
  // The cursor's test of an event filter: the handler sees a copy of the candidate record.
  static bool EventFilterFunction(void* ClientData, TDataCursor* Cursor, uint16_t RecordSize,
                                  const uint8_t* RecordBuffer, int32_t RecordNum);

  // The cursor this dataset reads, opened; nullptr when there is none. The base has none.
  virtual TDataCursor* CreateCursor() { return nullptr; }
  // Closes and frees the cursor, unless it is an SQL result set, which its statement owns.
  virtual void FreeCursor();
  virtual void ClearFieldDefs();
  // The last step of opening; nothing in the base.
  virtual void AttachIndexAndLinks() {}
  virtual void ApplyDisplayLabels();
  virtual void ApplyFieldOrigins();
  // The record buffer's layout from the record size, the calculated fields and the
  // bookmark size; with ReadSizes the cursor's sizes are read again first.
  void CalcRecordBufferLayout(bool ReadSizes);
  uint8_t* StateRecordBuffer() override;

  // The framework's steps.
  void ActivateCursor() override;
  void DeactivateCursor() override;
  void OpenRecordSource() override;
  void CloseRecordSource() override;
  bool RecordSourceIsOpen() const override { return FHandle != nullptr; }
  void LoadFieldDefsFromCursor() override;
  zplat::TRecordBuffer NewRecordBuffer() override;
  void DisposeRecordBuffer(zplat::TRecordBuffer& Buffer) override;
  void ClearRecordBuffer(zplat::TRecordBuffer Buffer) override;
  void ResetCalcFields(zplat::TRecordBuffer Buffer) override;
  void PrepareNewRecord(zplat::TRecordBuffer Buffer) override;
  // Only the beginning and the end of the data (and, unchecked, no current record) answer a
  // position; every other failure reaches the caller as raised.
  zplat::TGetResult FetchRecord(zplat::TRecordBuffer Buffer, zplat::TGetMode GetMode,
                                bool DoCheck) override;
  void MoveToBeginning() override;
  void MoveToEnd() override;
  // A start that fails leaves the record buffers as they were and holds no lock.
  void BeginRecordEdit() override;
  void WriteRecordToCursor() override;
  void DeleteCursorRecord() override;
  void CancelRecordChanges() override;
  void AddRecordToCursor(zplat::TRecordBuffer Buffer, bool Append) override;
  void RefreshCursor() override;
  void PositionOnBuffer(zplat::TRecordBuffer Buffer) override;
  void PositionOnBookmark(const zplat::TBookmark& Bookmark) override;
  zplat::TBookmarkFlag ReadBookmarkFlag(zplat::TRecordBuffer Buffer) override;
  void WriteBookmarkFlag(zplat::TRecordBuffer Buffer, zplat::TBookmarkFlag Value) override;
  void ReadBookmarkData(zplat::TRecordBuffer Buffer, zplat::TBookmark& Data) override;
  void WriteBookmarkData(zplat::TRecordBuffer Buffer, const zplat::TBookmark& Data) override;
  bool FieldIsIndexed(zplat::TField* Field) override;
  // Frees the field's open BLOB on the state's record, when the record still holds one.
  void ReleaseBlobField(zplat::TField* Field) override;
  void FireBeforeClose() override;
  void FireBeforeDelete() override;
  void FireOnNewRecord() override;
  int GetNextRecords() override;
  int GetPriorRecords() override;

  // The engine's reports passed on to the events above, with the dataset as client data.
  static void IndexProgressRelay(void* ClientData, uint16_t PercentDone);
  static void CopyProgressRelay(void* ClientData, uint16_t PercentDone);
  static void OptimizeProgressRelay(void* ClientData, uint16_t PercentDone);
  static void AlterProgressRelay(void* ClientData, uint16_t PercentDone);
  static void ImportProgressRelay(void* ClientData, uint16_t PercentDone);
  static void ExportProgressRelay(void* ClientData, uint16_t PercentDone);
  static void LoadFromStreamProgressRelay(void* ClientData, uint16_t PercentDone);
  static void SaveToStreamProgressRelay(void* ClientData, uint16_t PercentDone);
  static void VerifyProgressRelay(void* ClientData, const std::string& Step, uint16_t PercentDone);
  static void RepairProgressRelay(void* ClientData, const std::string& Step, uint16_t PercentDone);
  static void UpgradeProgressRelay(void* ClientData, const std::string& Step, uint16_t PercentDone);
  static void VerifyLogRelay(void* ClientData, const std::string& LogMessage);
  static void RepairLogRelay(void* ClientData, const std::string& LogMessage);
  static void UpgradeLogRelay(void* ClientData, const std::string& LogMessage);
  static void DataLostRelay(void* ClientData, uint8_t Cause, const std::string& ContextInfo,
                            bool& Continue, bool& StopAsking);

  // The record number kept in a buffer's record information.
  int32_t BufferRecordNumber(const uint8_t* Buffer) const;
  void SetBufferRecordNumber(uint8_t* Buffer, int32_t Value) const;

  // Filters (switched on, off and saved by the filtering steps built on this class).
  bool FInternalFiltered = false;
  int32_t FExprFilter = 0;
  int32_t FFuncFilter = 0;
  uint8_t* FFilterBuffer = nullptr;
  double FFilterExecutionTime = 0;

  // The active index.
  std::array<uint16_t, MAX_KEY_FIELDS> FIndexFieldMap{};
  bool FCaseInsIndex = false;
  bool FCanModify = false;
  int FKeySize = 0;
  int FIndexFieldCount = 0;

  // Record buffers, live from open to close. 32-bit offsets: a record of almost 65,535
  // bytes plus calculated fields and a long key's bookmark does not fit in 16 bits.
  std::unique_ptr<uint8_t[]> FOldRecordBuffer;
  std::array<std::unique_ptr<uint8_t[]>, KEY_BUFFER_COUNT> FKeyBuffers;
  std::array<std::unique_ptr<uint8_t[]>, KEY_BUFFER_COUNT> FSaveKeyBuffers;
  // The key buffer being edited in the key-editing state.
  uint8_t* FKeyBuffer = nullptr;
  int32_t FRecordSize = 0;
  int32_t FRecInfoOfs = 0;
  int32_t FBookmarkOfs = 0;
  int32_t FRecBufSize = 0;

  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  int32_t FRemoteReadSize = 1;
  int32_t FLocalReadSize = 1;
  bool FCachingUpdates = false;
  // The real cursor while FHandle is its cached-updates cursor.
  TDataCursor* FCachedHandle = nullptr;

  // --- key searches and ranges in the active index (dataset_keys.cpp, dataset_ranges.cpp);
  // the table component makes them public.
  int IndexFieldCount() const { return FIndexFieldCount; }
  // The field object of key field Index (0-based) of the active index.
  zplat::TField* GetIndexField(int Index);
  void SetIndexField(int Index, zplat::TField* Value);
  // The edited key buffer's count of leading key fields; in the key-editing state only.
  int KeyFieldCount();
  void SetKeyFieldCount(int Value);
  // Key editing: the lookup buffer or a range buffer, cleared first (Set) or not (Edit);
  // Post keeps the values, Cancel restores the buffer as it was.
  void SetKey();
  void EditKey();
  void SetRangeStart();
  void EditRangeStart();
  void SetRangeEnd();
  void EditRangeEnd();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<zplat::TVariant>& KeyValues);
  void FindNearest(const std::vector<zplat::TVariant>& KeyValues);
  // An empty list leaves that side of the range open.
  void SetRange(const std::vector<zplat::TVariant>& StartValues,
                const std::vector<zplat::TVariant>& EndValues);
  void ApplyRange();
  void CancelRange();

  uint8_t* KeyBuffer(TKeyBufferIndex Index) const { return FKeyBuffers[size_t(Index)].get(); }
  // Zeroes header and image, then blanks the image (every field NULL).
  void ClearKeyBuffer(uint8_t* Buffer);
  void BeginKeyEdit(TKeyBufferIndex Index, bool Clear);
  void EndKeyEdit(bool Commit);
  // The values into the leading key fields of the buffer, in a passing key-editing state.
  void FillKeyFields(TKeyBufferIndex Index, const std::vector<zplat::TVariant>& Values);
  // After a search put the cursor on a record: the buffers centred on it and the after-scroll
  // event; false when the record went away before it could be read.
  bool ShowFoundRecord();
  // Puts the range buffers' range on the cursor unless it is the one last applied; whether
  // the range changed.
  bool ApplyKeyRange();
  // Removes the cursor's range and forgets the range buffers; whether the cursor had one.
  bool DropKeyRange();

  // --- saving filters, import and export, cached updates (dataset_filter_saving.cpp,
  // dataset_import_export.cpp, dataset_cached_updates.cpp)
  // Keeps the filter settings, both filter handles, the OnFilterRecord handler and the key
  // buffers aside and clears them in the dataset alone: the cursor keeps its filters and
  // range. A subclass keeps its own links aside too.
  virtual void SuspendFilters();
  // Filtering off and filters, filter settings and range forgotten, through their setters.
  virtual void DropFiltersAndRange();
  // Brings back what SuspendFilters kept, and puts the range on the cursor again.
  virtual void ResumeFilters();
  // The work of the table's and the query's ImportTable to SaveToStream on Cursor (the own
  // cursor or one of the table's own): the engine's reports go to the matching event only
  // while it is assigned. 9492 for more than 1,024 names, before the cursor is called.
  void ImportFromCursor(TDataCursor& Cursor, const std::string& FileToImport, char Delimiter,
                        bool ReadHeaders, const zplat::TStringList* FieldsToImport,
                        const std::string& DateFormat, const std::string& TimeFormat,
                        char DecSeparator);
  void ExportFromCursor(TDataCursor& Cursor, const std::string& ExportToFile, char Delimiter,
                        bool WriteHeaders, const zplat::TStringList* FieldsToExport,
                        const std::string& DateFormat, const std::string& TimeFormat,
                        char DecSeparator);
  void LoadCursorFromStream(TDataCursor& Cursor, zplat::TStream& SourceStream);
  void SaveCursorToStream(TDataCursor& Cursor, zplat::TStream& DestStream);
  // The real cursor's cache-error callback while OnCachedUpdateError is assigned.
  static void CacheErrorRelay(void* ClientData, int32_t RecordNumber, uint16_t RecordSize,
                              uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                              const std::exception& E, uint8_t OperationType, bool Retrying,
                              uint8_t& Response);
  // The engine's answer to a handler's action: 0 raise, 1 stop silently, 2 try the record
  // again, 3 go on with the next change.
  static uint8_t MapUpdateAction(zplat::TUpdateAction Action);

  // What SuspendFilters kept.
  bool FSaveFiltered = false;
  bool FSaveInternalFiltered = false;
  std::string FSaveFilterText;
  zplat::TFilterOptions FSaveFilterOptions = 0;
  int32_t FSaveExprFilter = 0;
  int32_t FSaveFuncFilter = 0;
  double FSaveFilterExecutionTime = 0;
  zplat::TFilterRecordEvent FSaveOnFilterRecord;

 private:
  // The record object bound to the record whose change failed, handed to
  // OnCachedUpdateError (defined with the record objects, components/record).
  TZELTIMRecord* PrepareCacheErrorRecord(int32_t RecordNumber, uint8_t* RecordBuffer,
                                         uint8_t* OldRecordBuffer, bool Retrying);
  // Back on the real cursor with caching off.
  void EndCachedUpdates();
  // What a close while caching needs of ResumeFilters (dataset_open_close.cpp).
  void ResumeSettingsAfterClose();
  TZELTIMDataSetUpdateObject* FUpdateObject = nullptr;

  void AllocateKeyBuffers();
  void FreeKeyBuffers();
};

}  // namespace zeltim
