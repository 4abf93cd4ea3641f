// TDataCursor, the engine's cursor on one table of a directory: its position, current index,
// range, filters, field definitions, record objects, open BLOBs and read-ahead settings over
// the shared open table, and the information, callbacks, change detection and locks every
// other cursor operation brackets its work with.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/core/callable_ref.h"
#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/free_list_read_ahead.h"
#include "engine/expr/tree/exp_data_source.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/cache/read_ahead_window.h"
#include "engine/storage/crypto/md5.h"
#include "engine/storage/engine/engine_callbacks.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/locales/data_locale.h"
#include "engine/storage/locales/locale_string_list.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/directory_objects.h"
#include "engine/storage/text/char_classes.h"
#include "engine/storage/values/data_bitmap.h"
#include "engine/storage/values/handle_objects.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

class TDataDirectory;
class TDataSession;
class TDataTable;
class TExpressionParser;
class TExpressionVerifier;
class TExpToken;
class TIndexTree;
class TRecord;
class TTextWordList;
class TTableRepair;
struct TBlobHeader;
struct TIndexDefinition;
struct TIndexHeader;

constexpr int32_t MAX_CURSOR_FILTERS = 64;
// Table names are kept to this many characters.
constexpr size_t MAX_CURSOR_TABLE_NAME_LENGTH = 60;
// Field origins (table name, a dot, field name; the directory's folder) are cut to this.
constexpr size_t MAX_FIELD_ORIGIN_LENGTH = 100;

// A cursor registers itself with its directory when it is created and unregisters when it
// is freed. The B-tree, index-page and BLOB operations of the storage engine are operations
// of this class too; they work on the inherited key path and on the pages, records and
// blocks the shared table hands out. The block cache reaches the cursor through
// TBufferCursor, the BLOB values through TBlobCursor.
//
// Lifecycle: closed (created, or after CloseCursor) -> open (OpenCursor) -> closed ... ->
// freed. The properties that describe an opening are set on the closed cursor. A closed
// cursor reads its header information from the data file on every call; the information
// only the open table knows answers 0 (or empty) and its setters do nothing. Field
// definitions, record objects, the page object, filters and the range live from OpenCursor
// to CloseCursor; callbacks from their installation to the next CloseCursor.
class TDataCursor : public THandleObject,
                    public TDirectoryObject,
                    public TCursorKeyPath,
                    public TBlobCursor,
                    public TExpDataSource {
 public:
  explicit TDataCursor(TDataDirectory* Owner);
  // Unregisters from the directory (unless the directory is freeing its cursors), then
  // Reset; raises nothing.
  ~TDataCursor() override;

  // ---- Identity (core/data_cursor.cpp) ----
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TDataTable* DataTable() const { return FDataTable; }
  TDataSession* DataSession() const;
  const std::string& TableName() const { return FTableName; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  // The stored name is the text without folder and without the data-file extension (any
  // case; another extension stays), cut to 60 characters. TableName: 10031 while open.
  void SetTableName(const std::string& Value);
  void SetErrorTableName(const std::string& Value);
  // The name every error of the cursor carries: the error table name when one is set.
  std::string ProperTableName() const override {
    return FErrorTableName.empty() ? FTableName : FErrorTableName;
  }
  std::string ProperDataDirectoryName() const override;
  bool IsPhysicalNavigation() const { return FIndexPos == PHYSICAL_INDEX_POS; }

  // How the next OpenCursor opens the table.
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool SystemOpen() const { return FSystemOpen; }
  void SetSystemOpen(bool Value) { FSystemOpen = Value; }
  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool Value) { FCachedUpdates = Value; }
  bool ResultSet() const { return FResultSet; }
  void SetResultSet(bool Value) { FResultSet = Value; }
  bool SourceTable() const { return FSourceTable; }
  void SetSourceTable(bool Value) { FSourceTable = Value; }
  bool Repairing() const { return FRepairing; }
  void SetRepairing(bool Value) { FRepairing = Value; }
  bool AlteringStructure() const { return FAlteringStructure; }
  void SetAlteringStructure(bool Value) { FAlteringStructure = Value; }
  bool SuppressRecordIDs() const { return FSuppressRecordIDs; }
  void SetSuppressRecordIDs(bool Value) { FSuppressRecordIDs = Value; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool Value) { FSuppressTriggers = Value; }
  // Set by the SQL engine on the source tables of a statement that writes the same table.
  bool NoCursorChangeDetection() const { return FNoCursorChangeDetection; }
  void SetNoCursorChangeDetection(bool Value) { FNoCursorChangeDetection = Value; }

  // ---- Opening and closing (core/cursor_lifecycle.cpp) ----
  bool IsOpen() const { return FIsOpen; }
  // Nothing when open already. Without InitializeOnly the directory hands out the shared
  // table; with it the caller has put an open table in place (SetDataTable) beforehand. A
  // failure once the table is held closes the cursor again and passes on.
  void OpenCursor(bool InitializeOnly);
  // For the callers that open the table themselves before OpenCursor(true): table creation,
  // alteration, copying and repair. Only on a closed cursor.
  void SetDataTable(TDataTable* Value);
  // Nothing when closed. Ends closed whatever fails on the way (the first failure passes
  // on afterwards): filters, BLOB buffers, records and page freed, the table handed back
  // exactly once and forgotten, callbacks cleared.
  void CloseCursor(bool FreeIfTemporary);
  // Closes the cursor and drops its record sets; it stays registered with its directory.
  // Raises nothing: a failure of the close is dropped.
  void Reset() override;

  // ---- Table information (core/cursor_table_info.cpp) ----
  // From the open table or, closed, from the data header on disk.
  int32_t LastAutoIncID();
  void SetLastAutoIncID(int32_t Value);
  int32_t BlobBlockSize();
  int32_t BlobBlockBufferSize();
  int32_t IndexPageSize();
  int32_t IndexPageBufferSize();
  int32_t LocaleID();
  uint16_t UserMajorVersion();
  uint16_t UserMinorVersion();
  std::string Description();
  bool Encrypted();
  zplat::TDateTime LastUpdated();
  // Open: the password that opened the table; closed: the one the header read matched.
  std::string Password();
  // "1.00" to "4.00".
  std::string VersionNum();
  // The open table's alone.
  int32_t TotalRecordCount();
  void SetTotalRecordCount(int32_t Value);
  int32_t PhysicalRecordsUsed();
  int32_t PhysicalPagesUsed();
  int32_t PhysicalBlocksUsed();
  uint16_t PhysicalRecordSize();
  uint16_t PhysicalFieldCount() override;
  uint16_t BlobFieldCount();
  int32_t LastRecordID();
  void SetLastRecordID(int32_t Value);
  // Advances the counter; 2,147,483,647 is followed by 1.
  int32_t NextRecordID();
  int32_t LastBlobSignature();
  void SetLastBlobSignature(int32_t Value);
  int32_t NextBlobSignature() override;
  // The open table's BLOB file; only called while the cursor is open.
  TBlobFile& BlobFile() override;
  int32_t NextFreeRecordNumber();
  void SetNextFreeRecordNumber(int32_t Value);
  int64_t DataFileSize();
  int64_t IndexFileSize();
  int64_t BlobFileSize();
  int64_t TableSize();
  bool InTransaction();
  bool IndexExists(const std::string& NewName);
  uint8_t IndexCount();
  void SetIndexCount(uint8_t Value);
  bool AutoPrimaryIndex();
  uint16_t ProgressPercent() const;
  // Records visible through the range and the filters.
  int32_t RecordCount() const {
    if (FFiltersInEffect) return FFilterRecordCount;
    if (FBeginSequenceNumber <= 0 || FEndSequenceNumber <= 0) return 0;
    return FEndSequenceNumber - FBeginSequenceNumber + 1;
  }
  // Blocks a BLOB of Size bytes needs from Offset on: 1 for an empty one or an offset at or
  // past its end.
  int32_t BlobBlocksNeeded(int32_t Size, int32_t Offset);

  // The headers. Closed, GetDataHeader reads the data file (core/cursor_header_read.cpp):
  // 12036 for a file that is no table of this engine or shorter than its version's header,
  // 10498 for an encrypted table whose password the session neither holds nor is given;
  // an older version's header comes converted. The index and BLOB headers are the open
  // table's; closed, Header stays as it was.
  void GetDataHeader(TDataHeader& Header, std::string& Password);
  void GetIndexHeader(TIndexHeader& Header);
  void GetBlobHeader(TBlobHeader& Header);

  // ---- Fields and record buffers (core/cursor_fields.cpp) ----
  uint16_t FieldCount() const override { return FFieldCount; }
  uint16_t RecordSize() const { return FRecordSize; }
  bool HasValidityChecks() const { return FHasValidityChecks; }
  bool HasDefaultValues() const { return FHasDefaultValues; }
  bool HasExpressionFields() const { return FHasExpressionFields; }
  bool HasAutoIncFields() const { return FHasAutoIncFields; }
  // By position, or by FieldNum while the structure is being altered; nullptr when none.
  TFieldDefinition* GetFieldDefinition(uint16_t FieldNum) override;
  TFieldDefinition* GetPhysicalFieldDefinition(uint16_t FieldNum) override;
  // The visible definitions; 9985 (the position, number or name as the field) when none.
  TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex);
  TFieldDefinition* GetFieldDefinitionByNumber(uint16_t FieldNum);
  TFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField);
  bool FieldExists(const std::string& NameOfField);
  void UpdateFieldDefinitionByPos(uint16_t FieldIndex, const TFieldDefinition& Buffer);
  // The table's definitions; nullptr when none (or closed).
  TFieldDefinition* GetPhysicalFieldDefinitionByPos(uint16_t FieldIndex);
  TFieldDefinition* GetPhysicalFieldDefinitionByNumber(uint16_t FieldNum);
  TFieldDefinition* GetPhysicalFieldDefinitionByName(const std::string& NameOfField);
  uint16_t GetPhysicalFieldNumber(const std::string& NameOfField);
  void UpdatePhysicalFieldDefinitionByPos(uint16_t FieldIndex, const TFieldDefinition& Buffer);
  // The table's definition the visible field of that name comes from; nullptr for none.
  TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const std::string& NameOfField);
  TIndexDefinition* GetIndexDefinition(uint8_t CurIndexPos);
  // The visible fields of a result table or cached-updates cursor, in order. Computed fields
  // get room after the record (a flag byte and the value); their expression trees stay
  // their mapper's. 9477, with the mapping unchanged, when the record buffer would pass
  // 65,535 bytes; 9492 for more than 1,024 fields.
  void SetFieldMapping(std::span<const TFieldDefinition> Definitions);

  // ---- Record buffers and field values (core/cursor_field_values.cpp) ----
  // The header of any record buffer: status, record number (or free-list link), RecordID
  // and record hash.
  static uint8_t GetRecordStatus(const uint8_t* RecordBuffer);
  static void PutRecordStatus(uint8_t RecordStatus, uint8_t* RecordBuffer);
  static int32_t GetRecordNo(const uint8_t* RecordBuffer);
  static void PutRecordNo(int32_t Value, uint8_t* RecordBuffer);
  static int32_t GetRecordID(const uint8_t* RecordBuffer);
  static void PutRecordID(int32_t Value, uint8_t* RecordBuffer);
  static TMD5Digest GetRecordHash(const uint8_t* RecordBuffer);
  static void PutRecordHash(const TMD5Digest& Value, uint8_t* RecordBuffer);
  // All RecordSize bytes zero: every field NULL.
  void ClearRecord(uint8_t* RecordBuffer);
  // ClearRecord, then each physical field's default (core/cursor_record_defaults.cpp).
  void InitRecord(uint8_t* RecordBuffer);
  // A visible field (Get/PutField) or a field of the table (the physical twins); 65535 and
  // 65534 reach the record header's RecordID and hash, which are never written. A missing
  // FieldBuffer reads only IsBlank, or writes NULL. A string is cut to DataSize - 1
  // characters, loses trailing blanks unless it is a CHAR, follows the field's CharCase and
  // is NULL when empty. Every write but one to a computed field recomputes the computed
  // fields; computed fields themselves are written only with WriteToExpressions.
  void GetField(uint16_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer, bool& IsBlank);
  void GetPhysicalField(uint16_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer,
                        bool& IsBlank);
  void PutField(uint16_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                bool WriteToExpressions, bool BlobEmpty);
  void PutPhysicalField(uint16_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                        bool BlobEmpty);
  // Required, minimum and maximum of each physical field in position order; the first
  // failure raises 9732, 9730 or 9731 (core/cursor_record_validity.cpp).
  void CheckRecordValidity(const uint8_t* RecordBuffer);
  // Without Increment the automatic values of a new record (NULL AUTOINC fields and, unless
  // suppressed, the RecordID: the counter + 1, 1 after 2,147,483,647); with Increment, once
  // the record is stored, its values carried into the table's counters
  // (core/cursor_auto_values.cpp).
  void SetAutoIncFields(uint8_t* RecordBuffer, bool Increment);
  void SetRecordID(uint8_t* RecordBuffer, bool Increment);
  // The digest of the stored record's bytes after its header; BLOB references and hidden
  // fields count as zeros in a table with BLOB fields or a result set, every other byte, of a
  // field or of none, as stored (core/cursor_record_hash.cpp).
  TMD5Digest CalcRecordHash(const uint8_t* RecordBuffer);
  // Whether two records have the same record hash, found from the bytes the hash covers
  // without digesting either.
  bool SameRecordHash(const uint8_t* A, const uint8_t* B);
  // The free-record list (core/cursor_free_records.cpp). AllocateRecord hands out the held
  // record at the list's head, or a new one at the end of the file, stamped with its own
  // number; the caller releases it. 8962, nothing changed, for a head that is not free or
  // whose link leads nowhere in the file. False: the table changed while reading, start over.
  bool AllocateRecord(TRecord*& Record);
  // The held record becomes free and the list's head, except in a cached-updates cursor,
  // whose bytes 1 to 4 name the source record: there it stays off the list.
  void ReleaseRecord(TRecord* Record);
  // Computed fields (core/cursor_computed_fields.cpp): the visible computed fields of the
  // buffer evaluated again; the field callback loads a field's value into its node (a BLOB
  // whole, a memo with a terminating zero). Neither starts while a computation runs.
  void CalculateExpressionFields(uint8_t* RecordBuffer);
  static bool EvaluateComputedFieldToken(void* ClientData, const void* RecordData,
                                         TExpToken* FieldToken);
  void GetKeyValues(const uint8_t* RecordBuffer, uint8_t* KeyBuffer);
  bool IsTextIndexField(uint16_t FieldNum) override;

  // Record objects and the page object of the open cursor; nullptr when closed.
  TRecord* CurrentRecord() const { return FCurrentRecord.get(); }
  TRecord* LastRecord() const { return FLastRecord.get(); }
  TPage* CurrentPage() const { return FCurrentPage; }
  uint8_t* CurrentRecordBuffer() const;
  THandleObjects& BlobBuffers() override { return FBlobBuffers; }
  THandleObjects& FilterHandles() { return FFilterHandles; }
  TExpressionParser* FilterExpressionParser() const { return FFilterExpressionParser.get(); }
  // The record objects the dataset layer hands to the engine's hooks; owned until the next
  // CloseCursor.
  TCallbackObject* CallbackRecordObject() const { return FCallbackRecordObject.get(); }
  void SetCallbackRecordObject(std::unique_ptr<TCallbackObject> Value);
  TCallbackObject* CacheCallbackRecordObject() const { return FCacheCallbackRecordObject.get(); }
  void SetCacheCallbackRecordObject(std::unique_ptr<TCallbackObject> Value);

  // The words of a buffer split with the table's full-text parameters (loaded first), in
  // the table's locale (core/cursor_text_word_keys.cpp).
  void BuildTextWordList(const std::string& TableName, const std::string& FieldName,
                         bool PartialWords, bool Occurrences, TTextWordList& WordList,
                         int32_t WordBufferSize, const uint8_t* WordBuffer);
  // Full-text keys of one field value (a string's text or a memo's bytes), one per word that
  // is not a stop word, in the full-text slot. Insert adds them for the record; Remove
  // deletes those found; Replace turns the old value's keys into the new value's and answers
  // whether any key changed; Check answers whether every key is present and consistent.
  void InsertTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                          int32_t RecordID, int32_t RecordNumber);
  void RemoveTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                          int32_t RecordID);
  bool ReplaceTextWordKeys(uint16_t FieldNum, const uint8_t* OldValue, int32_t OldValueSize,
                           int32_t OldRecordID, const uint8_t* NewValue, int32_t NewValueSize,
                           int32_t NewRecordID, int32_t RecordNumber);
  bool CheckTextWordKeys(uint16_t FieldNum, const uint8_t* Value, int32_t ValueSize,
                         int32_t RecordID, int32_t RecordNumber);
  // Full-text keys of a whole record, each text-indexed field in turn; the record's number
  // and identifier come from the buffer (core/cursor_text_index_keys.cpp). Add and Update
  // take memo values from the cursor's dirty BLOB buffers (the value being written), Delete
  // from their saved old contents; Build and Verify read memos from the BLOB file.
  void AddTextIndexKeys(const uint8_t* RecordBuffer);
  // True when any key was deleted or inserted.
  bool UpdateTextIndexKeys(const uint8_t* NewRecordBuffer, const uint8_t* OldRecordBuffer);
  void DeleteTextIndexKeys(const uint8_t* RecordBuffer);
  void BuildTextIndexKeys(const uint8_t* RecordBuffer);
  // True when every key of the record is present.
  bool VerifyTextIndexKeys(const uint8_t* RecordBuffer);
  bool FetchRecordBuffer(int32_t RecordNum, bool ReadAhead, uint8_t Direction, bool StampOriginal,
                         TRecord*& Record) override;
  void ReleaseRecordBuffer(TRecord* Record) override;

  // ---- Record changes (core/cursor_append.cpp, cursor_modify.cpp, cursor_delete.cpp,
  // cursor_edit.cpp) ----
  // Each change runs the record triggers, takes the write lock (inside a transaction only
  // the change check) and the record's lock, checks the record's unique keys and validity
  // before anything is written, keeps every index, the full-text keys and the BLOBs up and
  // flushes. A change is all or nothing: one that fails leaves every record, key, BLOB and
  // counter of the table as it was. A failure after the before-trigger goes to the engine's
  // error callback (unless triggers are suppressed), which may raise it (0), end the
  // operation silently (1) or run it again (2); once the change is stored, running again
  // repeats only what follows it. 11013 for a read-only cursor.
  // AppendRecord writes the new record's number into bytes 1 to 4 of RecordBuffer.
  void AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                    bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo);
  // Replaces the current record, whose edit was started with GetCurrentRecord and LockIt.
  // Under the optimistic protocol 8708 when the record changed since the edit started.
  void ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter, bool SkipKeyChecks);
  // 8709 without a current record (RecordBuffer cleared), checked before any lock; 8708 when
  // RecordBuffer's fields differ from the stored record's or it was deleted.
  void DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter);
  // Ends an edit: under the pessimistic protocol the record's lock is released.
  void CancelRecord();

  // ---- Filters (core/cursor_filters.cpp; evaluation in core/cursor_filter_scan.cpp) ----
  // Up to 64 filters, each added inactive under the lowest free handle. A text is parsed,
  // type-checked, must be Boolean and is copied folded; a tree (NextToken) is taken as it is
  // and becomes the filter's only when AddFilter returns; without either, a callback.
  // Filters added without UseExisting go ahead of those added with it. 9482 before anything
  // else when 64 are held; 10051 for an invalid filter.
  void AddFilter(void* ClientData, const char* FilterExpr, TExpToken* NextToken, bool FreeTokens,
                 pFilterFunction FilterCallBack, bool UseExisting, bool CalculateCosts,
                 bool CaseInsensitive, bool NoPartialMatch, int32_t& FilterHandle);
  // 10050 for a handle no filter has.
  TFilter* FindFilter(int32_t FilterHandle);
  // Handle 0 stands for every filter. Each recombines the bitmaps and repositions; a failed
  // activation switches the filters it switched on off again and shows no untested record.
  void ActivateFilter(int32_t FilterHandle);
  void DeactivateFilter(int32_t FilterHandle);
  void DropFilter(int32_t FilterHandle);
  // The filter's constants that stand for an outer row's values are evaluated through
  // FieldCallback and ClientData, and the filter is evaluated again.
  void ResetFilter(int32_t FilterHandle, const void* RecordBuffer, void* ClientData,
                   pEvaluateFieldCallback FieldCallback, int32_t LocaleID);
  // ResetFilter for a caller that then asks only how many records pass (an IN over a live
  // sub-select, once for every outer row); the answer is RecordCount's. A cursor in physical
  // order that stands nowhere keeps the record it holds under it instead of reading the first
  // one that passes now: no move starts from that record, and its read (with the read lock and
  // the header check of a cache miss) would be most of the work. Any other cursor is
  // repositioned as ResetFilter does.
  int32_t ResetFilterCount(int32_t FilterHandle, const void* RecordBuffer, void* ClientData,
                           pEvaluateFieldCallback FieldCallback, int32_t LocaleID);
  // In evaluation order.
  const std::vector<TFilter*>& Filters() const { return FFilters; }
  bool FiltersInEffect() const { return FFiltersInEffect; }
  void SetFiltersInEffect(bool Value) { FFiltersInEffect = Value; }
  TOptimizeLevel FilterOptimizeLevel() const;
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  bool HasActiveCallbackFilter() const;
  // The field callbacks of filter expressions: the type checker's (a physical field by name)
  // and the evaluator's (the value from a record buffer; always true).
  static bool VerifyFilterField(void* ClientData, TExpToken* FieldToken);
  static bool EvaluateFieldToken(void* ClientData, const void* RecordData, TExpToken* FieldToken);
  // Evaluation into bitmaps: one active filter, or the range and every active filter in list
  // order; the range's records; a record scan of a tree or callback (under eoAND only the
  // set bits are candidates); one record's test, clearing its bit when it fails.
  void UpdateFilterBitmap(TFilter& Filter);
  void UpdateAllFilterBitmaps();
  void BuildRangeBitmap();
  void ScanRecordsIntoBitmap(TDataBitmap& Bitmap, TExpToken* Node, pFilterFunction Callback,
                             void* ClientData, TExpOperator UpperOperator);
  void RemoveDeletedFromBitmap(TDataBitmap& Bitmap);
  bool EvaluateRecordForBitmap(const uint8_t* RecordBuffer, int32_t RecordNum,
                               pFilterFunction Callback, void* ClientData, TExpToken* Node,
                               TDataBitmap& Bitmap);
  // The sorted key list of the passing records, kept only when very few pass.
  void BuildFilterKeys();
  // One record's upkeep after this cursor changed it (core/filter_upkeep.cpp): its range and
  // filter bits evaluated afresh; its filter-key entry moved from the old buffer's key to the
  // new one's while it passes; a deleted record's bits cleared and the count lowered; its
  // entry taken out of the filter-key list.
  void UpdateFiltersForRecord(int32_t RecordNum, const uint8_t* RecordBuffer);
  void UpdateFilterKeyForRecord(int32_t RecordNum, const uint8_t* RecordBuffer,
                                const uint8_t* OldRecordBuffer);
  void RemoveRecordFromFilters(int32_t RecordNum);
  void RemoveFilterKey(const uint8_t* RecordBuffer);
  // Frees every filter; the record set is left to the caller.
  void FreeAllFilters() noexcept;

  // ---- Filter optimisation: key ranges and grading (core/filter_*.cpp) ----
  // Key bytes in the current index's order (core/filter_key_steps.cpp). Positions count from
  // 0, the first key field's flag byte. A byte's field type (0 after the key fields; in the
  // full-text index bytes 0-2 a Word, 3-63 a String, 64-67 an Integer) and direction.
  uint8_t KeyByteDataType(int32_t Position) const;
  bool KeyByteDescending(int32_t Position) const;
  // The lowest and highest possible key; bytes from Position on set to their lowest
  // (highest) values in key order, descending fields inverted.
  void SetLowestKey(uint8_t* Key) const;
  void SetHighestKey(uint8_t* Key) const;
  void FillKeyTailLow(uint8_t* Key, int32_t Position) const;
  void FillKeyTailHigh(uint8_t* Key, int32_t Position) const;
  // The neighbour of a character in the locale's collation order, passing over characters
  // that sort equal; the character itself at either end.
  uint8_t NextCollationChar(uint8_t Char) const;
  uint8_t PriorCollationChar(uint8_t Char) const;
  // One step up (down) in key order at byte Position (below Length), carrying to the left
  // within the field's key form; False when no greater (smaller) key of that length exists.
  bool IncrementKey(uint8_t* Key, int32_t Position, int32_t Length) const;
  bool DecrementKey(uint8_t* Key, int32_t Position, int32_t Length) const;
  // Key := the next key above (below) ReferenceKey over its first Length bytes; False when
  // there is none, so that the range it would start or end is empty.
  bool StepKeyAbove(uint8_t* Key, const uint8_t* ReferenceKey, int32_t Length, uint8_t DataType);
  bool StepKeyBelow(uint8_t* Key, const uint8_t* ReferenceKey, int32_t Length, uint8_t DataType);
  // The bounds of "first key field Operator value" (core/filter_key_ranges.cpp): BeginKey
  // holds the value's search key on entry (for BETWEEN the lower bound, EndKey the upper).
  // False when no key can satisfy it (and for <> with a value, which is two ranges).
  bool BuildKeyRange(TExpOperator Operator, uint8_t DataType, bool KeepNulls, bool IsNull,
                     uint8_t* EndKey, uint8_t* BeginKey, int32_t PartialLength,
                     int32_t FieldKeySize);
  // Keys between the bounds, both included, from the lower-key counts; the bitmap cleared
  // and the bits of those keys' records set. Both release the read lock at the end.
  int32_t CountKeysInRange(const uint8_t* BeginKey, const uint8_t* EndKey);
  void FillBitmapForKeyRange(const uint8_t* BeginKey, const uint8_t* EndKey, TDataBitmap& Bitmap);
  // Whether the current index's keys answer "first key field Operator Constant" exactly
  // (core/filter_index_bitmaps.cpp): the index leads with the field, and the constant is
  // NULL or of the field's type, not flagged invalid, and fits the key (a text or prefix no
  // longer than the field). Anything else goes by record scan.
  bool KeyCanAnswer(TExpOperator Operator, const TExpToken* FieldToken,
                    const TExpToken* ConstantToken, int32_t PartialLength) const;
  // Grading (core/filter_grading.cpp): the level of an AND and of an OR of two levels; the
  // cursor switched, without any refresh, to the index with the smallest key led by the
  // field (the lowest slot on a tie; never the full-text index) when one qualifies; every
  // node of the tree graded, counts and costs estimated from the table's size and key
  // statistics, the cursor's index the same afterwards; the keys a comparison selects.
  static TOptimizeLevel EvaluateAndOptimizeLevels(TOptimizeLevel LeftLevel,
                                                  TOptimizeLevel RightLevel);
  static TOptimizeLevel EvaluateOrOptimizeLevels(TOptimizeLevel LeftLevel,
                                                 TOptimizeLevel RightLevel);
  bool ChangeToIndexForFields(uint16_t FieldNum, bool IsCaseInsensitive, bool AnyIndex);
  TOptimizeLevel GetExpressionOptimizeLevel(TExpToken* NextToken, bool CalculateCosts);
  int32_t GetOptimizationCount(TExpOperator Operator, TExpToken* FieldToken,
                               TExpToken* ConstantToken, uint16_t PartialLength);
  // Rewriting AND chains cheapest first (core/filter_rewrite.cpp): True when the tree
  // changed; the cheapest operand of the chain under NextToken; the cheaper of two (ties:
  // the left one).
  bool RewriteExpression(TExpToken* NextToken, bool UseCosts);
  TExpToken* GetSmallestCost(TExpToken* UpperToken, TExpToken* NextToken, bool UseCosts);
  static TExpToken* CompareCosts(TExpToken* LeftToken, TExpToken* RightToken, bool UseCosts);

 private:
  // The index answers of a filter use the range helpers below.
  friend class TFilter;
  bool StepKeyByte(uint8_t* Key, int32_t Position, int32_t Length, bool Up) const;
  bool StepKeyTo(uint8_t* Key, const uint8_t* ReferenceKey, int32_t Length, uint8_t DataType,
                 bool Above);
  void FillKeyTailFrom(uint8_t* Key, int32_t Position, bool High) const;
  uint8_t LowestCollationChar() const;
  uint8_t HighestCollationChar() const;
  TOptimizeLevel GradeIndexedNode(TExpToken* Node, bool CalculateCosts);
  // The keys of a comparison in the current index: Range (or, with Invert, every live record
  // outside it) less the keys of Except. Empty when no record can pass.
  struct TComparisonRanges {
    bool Empty = true;
    bool Invert = false;
    bool HasExcept = false;
    TKeyBuffer Begin{};
    TKeyBuffer End{};
    TKeyBuffer ExceptBegin{};
    TKeyBuffer ExceptEnd{};
  };
  void ComparisonRanges(TExpOperator Operator, const TExpToken* ConstantToken,
                        int32_t PartialLength, TComparisonRanges& Ranges);
  void BetweenRanges(TExpOperator Operator, const TExpToken* LowerToken,
                     const TExpToken* UpperToken, TComparisonRanges& Ranges);
  void FillComparisonRanges(const TComparisonRanges& Ranges, TDataBitmap& Bitmap);
  // FillBitmapForKeyRange without giving back the read lock, for walks inside larger work.
  void MarkKeyRange(const uint8_t* BeginKey, const uint8_t* EndKey, TDataBitmap& Bitmap);
  int64_t CountComparisonRanges(const TComparisonRanges& Ranges);

 public:
  // ---- Navigation, positions, record counts and bookmarks ----
  // The cursor is on a record (BOF and EOF clear), before the first (BOF), after the last
  // (EOF) or nowhere (both); under BOF or EOF the first or last record stays under it, so
  // that the next move starts there. No move makes a deleted record current: physical order
  // passes them by their status. A walk that finds the table changed by another process
  // catches up and starts over; one that meets a damaged index raises 8965.
  // The public moves bracket their work with CheckForTableChanges and ReadUnlockTable, the
  // lock released on every way out (core/cursor_navigation.cpp).
  bool IsBOF() const { return FBOF; }
  bool IsEOF() const { return FEOF; }
  void SetToBegin();
  void SetToEnd();
  // 0, or 8706 (8705) at the end with the buffer cleared; RecordBuffer may be nullptr.
  int32_t GetNextRecord(uint8_t* RecordBuffer);
  int32_t GetPriorRecord(uint8_t* RecordBuffer);
  // 0, 8705, 8706 or 8709 (buffer cleared). With LockIt on a record it starts an edit
  // (core/cursor_edit.cpp): under the pessimistic protocol the record is locked (10258 when
  // another holds it); unless the cursor is exclusive 8708 when the stored record differs
  // from the one the cursor read, the lock then released.
  int32_t GetCurrentRecord(uint8_t* RecordBuffer, bool LockIt);
  // The current record as a new one: AUTOINC fields NULL, BLOB fields private copies. 0 or
  // 8709.
  int32_t CloneCurrentRecord(uint8_t* RecordBuffer);
  // Whether the cursor reached exactly that record number.
  bool SetToRecordNumber(int32_t Value);
  // Onto the record SourceDataCursor (of the same table) is on; 8710 when it is not found.
  void SetToDataCursor(TDataCursor& SourceDataCursor);
  // Raises a non-zero code of a reading operation as the table's engine error.
  void CheckError(uint16_t ErrorCode, const std::string& ErrorMsg) const;

  // Numbers and counts (core/cursor_record_counts.cpp). RecordNumber is the key's place in
  // the whole index from the range's begin (0 in physical order), also under filters.
  int32_t RecordNumber() const;
  int32_t PhysicalRecordNumber() const;
  // Binary search of the sorted filter-key list: True when an entry equals Key; Position is
  // that entry's or where Key would go.
  bool FindFilterKey(const uint8_t* Key, int32_t& Position) const;
  void ClearFilterKeys() { FFilterKeys.clear(); }
  // The combined record set: without active filters (physical order) every record used,
  // counted as the table's live records.
  void CombineFilterBitmaps();

  // Bookmarks (core/cursor_bookmarks.cpp): 4 bytes (the record number) in physical order,
  // KeySize bytes (the key) in index order.
  int32_t BookmarkSize() const;
  void GetBookmark(uint8_t* BookmarkBuffer) const;
  void ClearBookmark(uint8_t* BookmarkBuffer) const;
  bool SetToBookmark(const uint8_t* BookmarkBuffer, bool NearSet, bool SuppressChangeDetection);
  int32_t CompareBookmarks(const uint8_t* FirstBuffer, const uint8_t* SecondBuffer) const;

  // Repositioning after changes (core/cursor_reposition.cpp). Direction: 0 none, 1 forward,
  // 2 backward.
  void RefreshRangeAndFilterUpdate(bool RecordUpdated, const uint8_t* RecordBuffer,
                                   const uint8_t* OldRecordBuffer);
  void RefreshRangeAndFilterDelete(bool RecordDeleted, const uint8_t* RecordBuffer);
  // Back onto the current record, or when it is gone (or no longer passes) onto the next
  // one, which the next GetNextRecord then delivers rather than passes. With KeepEnds (the
  // table changed under the cursor) a cursor before its first record or past its last stays
  // at that end, whatever rows arrived beyond the record it stood by.
  void RepositionCurrentRecord(bool KeepEnds = false);
  void RefreshCurrentRecord(uint8_t Direction);
  void VerifyCurrentRecord(uint8_t Direction);
  // Record RecNumber as the current record, deleted or not (stream loading).
  void SetCurrentRecord(int32_t RecNumber);
  // Whether the record is visible: live, and inside the range.
  bool RecordPassesRangeAndFilters(int32_t RecordNum, const uint8_t* RecordBuffer);
  // Onto Key in index order (nearest: the next visible key when it is absent); with
  // KeepFlags the cursor stays before the first or after the last record where it was, or
  // with KeepEnds too before the first or after the last record there is now.
  bool PositionOnKey(const uint8_t* Key, bool NearestAllowed, bool KeepFlags,
                     bool KeepEnds = false);

  // Internal moves (core/cursor_positions.cpp).
  void ClearPosition();
  void MoveToFirstRecord();
  void MoveToLastRecord();
  // Over Count visible records, forward (> 0) or backward; at an end the cursor stays on
  // the last record reached with EOF (BOF) set.
  void SkipRecords(int32_t Count);
  void ResyncPhysicalPosition();
  void RepositionOnCurrentKey(bool KeepEnds);

 private:
  // Navigation's own state and steps. FDeliverCurrentNext: the record under the cursor took
  // the place of one that vanished, so the next forward move delivers it instead of passing.
  bool FDeliverCurrentNext = false;
  // The physical order's next (prior) live record of the filter bitmap after Record; false,
  // Record unchanged, when there is none.
  bool StepPhysical(int32_t& Record, bool Forward);
  void SkipPhysical(int32_t Count);
  void SkipFilterKeys(int32_t Count);
  void SkipIndex(int32_t Count);
  // After another process's change was found during a walk: the range and filters
  // recomputed and the cursor back on the key it stands on (the next key when that is gone,
  // answered true, so that a forward walk does not pass it).
  bool CatchUpOnCurrentKey();
  // The key under the cursor in index order (its page copy), nullptr when there is none.
  const uint8_t* KeyUnderCursor() const;
  // Copies the current record (RecordSize bytes) into RecordBuffer, when one is given.
  void CopyCurrentRecord(uint8_t* RecordBuffer) const;

 public:
  // ---- Index selection (core/cursor_indexes.cpp) ----
  uint8_t IndexPos() const { return FIndexPos; }
  // Makes the slot current without refreshing: its definition is copied into the key path
  // (physical order clears it and puts the filters in effect).
  void SelectIndexPos(uint8_t CurIndexPos);
  // The range's sequence numbers, under the current index.
  void CalcRangeSequenceNumbers();
  void RefreshRangeAndFilters();
  // For a table whose index file was made afresh: slot 0 becomes the automatic primary
  // index, rebuilt from the live records (which recounts the table), and slot 31 the empty
  // full-text index; the buffers are written at the end, also after a failure.
  void ResetIndexDefinitions();

  // ---- Building and dropping indexes (maintenance/) ----
  // On an exclusive, writable cursor outside a transaction. The definition is checked as
  // creation checks it (10023, 12292, 10026) before the index file is backed up; then the
  // table takes it (9993, 9487, 10010, 10022, 10027) and every live record gets its key. A
  // record whose key a unique index holds already is removed, without asking under
  // SuppressKeyViolation, else when the data-lost callback (or its absence) lets it; the
  // removals happen once every record was visited, so that a build the callback stops, or
  // any other failure, leaves the three files as they were and puts the index file back from
  // its backup (the failure then raised). The cursor ends at the beginning of its previous
  // index. Progress and data losses go to the installed callbacks whatever the two Send flags.
  void AddPrimaryIndex(const TIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                       bool SendProgress, bool SendDataLost);
  void AddSecondaryIndex(const TIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                         bool SendProgress, bool SendDataLost);
  // Removes a live record found by an index build (maintenance/remove_violating_record.cpp):
  // its keys from every slot but IndexPos that holds them, its full-text keys, its BLOBs
  // (emptied as a delete empties them); the record count drops and the record goes onto the
  // free list.
  void RemoveRecordAfterKeyViolation(int32_t RecordNumber, uint8_t IndexPos);
  // Drops the index of that name (trimmed, ignoring case; empty for the primary index;
  // 10022 when no slot 0 to IndexCount has it), or every index; the cursor ends at the
  // beginning of the primary index. Dropping the user primary index brings the automatic one
  // back, rebuilt from the live records, which recounts the table.
  void DeleteIndex(const std::string& DeleteIndexName);
  void DeleteAllIndexes();
  // Releases the slot's pages to the free list (unless it is the automatic primary index)
  // and removes its definition: with AdjustIndexDefinitions the later secondary slots move
  // down. A damaged tree (a page met twice, more than 64 levels) raises 8965 before any page
  // is released.
  void DeleteIndexByPos(uint8_t CurIndexPos, bool AddPrimaryIfNeeded, bool AdjustIndexDefinitions);
  // The pages of one slot as text, root first, each page's children after its own keys; empty
  // for an empty index. A failure ends the text where it stood (maintenance/dump_index.cpp).
  std::string DumpIndex(uint8_t IndexPosToDump);
  // Pages and bytes of one slot's B-tree, free (GetIndexFreeSpaceStats) or used; a root that
  // is also a leaf counts as a leaf; 8965 for a damaged tree (maintenance/index_space_stats.cpp).
  void GetIndexFreeSpaceStats(uint8_t IndexPosToCheck, int32_t& InternalCount,
                              int32_t& InternalSpace, int32_t& ExternalCount,
                              int32_t& ExternalSpace);
  void GetIndexSpaceStats(uint8_t IndexPosToCheck, int32_t& InternalCount, int32_t& InternalSpace,
                          int32_t& ExternalCount, int32_t& ExternalSpace, int32_t& KeyCount);

  // ---- Index selection, key search, locate and ranges ----
  // Choosing the current index by slot or name (core/cursor_index_select.cpp): a change
  // removes the range, recomputes range and filters and puts the cursor back on its record.
  // A slot the table has no index in (above IndexCount, other than the full-text slot 31 and
  // physical order 255) and a name no slot 0 to IndexCount has raise 10022, the index kept.
  const std::string& IndexName() const { return FIndexName; }
  uint16_t KeySize() const { return FKeySize; }
  bool KeyUnique() const { return FKeyUnique; }
  uint8_t KeyFieldCount() const { return FKeyFieldCount; }
  bool KeyDescending() const { return FKeyDescending; }
  bool KeyCaseInsensitive() const { return FKeyCaseInsensitive; }
  bool RangeInEffect() const { return FRangeInEffect; }
  void SetIndexPos(uint8_t Value);
  void SetIndexName(const std::string& Value);
  // Key searches in the current index (core/cursor_key_search.cpp). SearchFieldCount is
  // clamped to the key's fields; PartialLength characters count only of a string field right
  // after the whole ones, and at most that field's length. A prefix search (some of the
  // fields, a partial one, or any search of a non-unique index) fills the key's tail with the
  // lowest values in key order and lands on the first key with that prefix. In physical
  // order there is no key to search: Find, ExactFind and CompareFind answer False unmoved.
  bool Find(bool KeyProvided, const uint8_t* Buffer, uint8_t SearchFieldCount, bool IsSoftSeek,
            uint16_t PartialLength, uint8_t* NewRecordBuffer);
  // Onto the first key equal to the key of Buffer (without the record-ID tail), without a
  // change check, range or filters; the SQL engine's lookup in its result tables.
  bool ExactFind(const uint8_t* Buffer, uint8_t* NewRecordBuffer);
  // Whether the current index holds the whole key of Buffer (in a non-unique index its
  // record-ID tail too), without moving the cursor or reading a record.
  bool HoldsKeyOf(const uint8_t* Buffer);
  // Onto the key of Buffer (the prefix of SearchFieldCount fields when fewer than the key's):
  // whether the key reached is not above it over the prefix, or equal to the whole key.
  bool CompareFind(const uint8_t* Buffer, uint8_t SearchFieldCount);
  // Whether the current record's key equals KeyBuffer over CompareLength bytes (clamped to
  // the key size).
  bool CompareCurrentRecordToKey(const uint8_t* KeyBuffer, int32_t CompareLength);
  // Locating by field values (core/cursor_locate.cpp): through an index the fields lead when
  // one fits, the cursor ending on the record found in its own order, or where it was when
  // none is found. Without such an index a filter of the field values (partial compares, so
  // that case and partial length count) finds the first passing record in the cursor's
  // order. In physical order the record found becomes current by its number.
  bool Locate(std::span<const uint16_t> Fields, const uint8_t* RecordBuffer, bool IsCaseInsensitive,
              uint16_t LastPartialLength, uint8_t* NewRecordBuffer);
  // The first of slots 0 to IndexCount whose key fields start with Fields (in that order,
  // case-insensitivity as given, descending flags compared only with MatchDescending).
  bool IndexAvailableForFields(std::span<const uint16_t> Fields, bool IsCaseInsensitive,
                               bool MatchDescending, uint8_t& AvailableIndexPos);
  // Whether First's key fields equal Second's (with PartialFieldsMatch: lead them), with the
  // same direction when DescendingFieldsMatch and the same case-insensitivity when First has
  // a string key field.
  bool CompareIndexDefinitions(const TIndexDefinition& First, const TIndexDefinition& Second,
                               bool PartialFieldsMatch, bool DescendingFieldsMatch);
  // Ranges (core/cursor_ranges.cpp): the keys (or the keys of the buffers) with their tails
  // after BeginFieldCount (EndFieldCount) fields filled low (high); a missing begin buffer
  // stands for the lowest key and a missing end buffer for the highest (an open side).
  // ClearRange only forgets the range; ResetRange also recomputes and repositions.
  void SetRange(bool KeysProvided, const uint8_t* BeginBuffer, uint8_t BeginFieldCount,
                const uint8_t* EndBuffer, uint8_t EndFieldCount);
  void ResetRange();
  void ClearRange();

 private:
  // A search's prefix: whole fields, the partial characters of the next one, and the bytes
  // compared; all within the key.
  struct TKeyPrefix {
    int32_t FieldCount = 0;
    int32_t PartialLength = 0;
    int32_t CompareLength = 0;
  };
  // The switch of a public index change, between the change check and the lock's release.
  void ChangeIndex(uint8_t Value);
  TKeyPrefix MakeKeyPrefix(int32_t FieldCount, int32_t PartialLength) const;
  // Fills the key's bytes after the prefix with the lowest (High: highest) values in key
  // order, field by field, the record-ID tail included.
  void FillKeyTail(uint8_t* Key, const TKeyPrefix& Prefix, bool High) const;
  // The search key in a key buffer: Buffer itself (KeySize bytes) or the key of the record.
  void LoadSearchKey(bool KeyProvided, const uint8_t* Buffer, TKeyBuffer& Key);
  // Positions on Key as Find does: a prefix search (with its tail filled low) or a whole key;
  // then the current record read and checked forward, and at the end the last record.
  // Whether a key equal over the compare length was found.
  bool SearchKeyPrefix(TKeyBuffer& Key, const TKeyPrefix& Prefix, bool WholeKey,
                       bool NearestAllowed);
  void SettleAfterSearch();
  bool LocateWithIndex(uint8_t FoundIndexPos, const uint8_t* Buffer, uint8_t* Target,
                       uint16_t PartialLength, uint16_t FieldCount);
  bool LocateWithFilter(std::span<const uint16_t> Fields, const uint8_t* Buffer, uint8_t* Target,
                        uint16_t PartialLength, bool IsCaseInsensitive);

 public:
  // ---- Change detection (core/cursor_change_detection.cpp) ----
  // Exclusive and marked read-only cursors never see a change, and their locks do nothing.
  void SynchLastUpdateStamps();
  // Whether any of the table's update stamps differs from the cursor's copy.
  bool PerformChangeDetection();
  void RefreshAfterChange();
  // With the session's strict change detection the read lock (ReadLockTable), otherwise
  // RefreshAfterChange. Readers release the lock with ReadUnlockTable afterwards.
  void CheckForTableChanges() override;
  void ForceRefresh();
  void Refresh();

  // ---- Locks and buffers (core/cursor_locks.cpp) ----
  bool TakeReadLock() override;
  void ReadLockTable();
  void ReadUnlockTable() override;
  bool OperationHoldsReadLock() const override;
  void WriteLockTable();
  void WriteUnlockTable();
  // 0 locks the current record.
  void LockRecord(int32_t RecordToLock);
  void UnlockRecord(int32_t RecordToUnlock);
  void LockTable();
  void UnlockTable();
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);
  bool RecordIsLocked();
  bool TableIsLocked();
  // Writes the table's dirty buffers and headers, or on an exclusive cursor without
  // ForceFlush only advances the requested header stamps; either way the cursor then takes
  // the table's stamps, so that its own writes never look like another writer's.
  void FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader,
                    bool ForceIndexHeader, bool ForceBlobHeader);
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  void FlushOSBuffers();

  // Read-ahead for the block cache.
  int32_t CountReadAheadRecords(int32_t Count, uint8_t Direction) override;
  TReadAheadWindow* RecordReadAheadWindow() override {
    return FFreeListReadAhead.Fetching() ? &FFreeListReadAhead.Window() : &FRecordReadAhead;
  }
  int32_t ClampReadAheadBlocks(int32_t Count) override {
    return FReadAheadBlocks < Count ? FReadAheadBlocks : Count;
  }
  int32_t ReadAheadRecords() const { return FReadAheadRecords; }
  void SetReadAheadRecords(int32_t Value) { FReadAheadRecords = Value; }
  int32_t RecordsToRead() const { return FRecordsToRead; }
  void SetRecordsToRead(int32_t Value) { FRecordsToRead = Value; }

  // Full-text search of one field value (core/cursor_text_search.cpp): whether the value
  // holds every search word that is not a stop word (a word ending in '*' as a prefix of a
  // value word), and how often the search words occur among the value's words. A search text
  // without such a word finds nothing, as the full-text index does.
  // The search words of a search text that the full-text index is asked for: split as a
  // search (a trailing '*' kept, no text filter), stop words left out.
  std::vector<std::string> TextSearchWords(const std::string& FieldName,
                                           const char* SearchWordBuffer,
                                           int32_t SearchWordBufferSize);
  // The keys of the full-text index one search word selects in the field, for every record:
  // those of the word itself or, for a word ending in '*', of every word beginning with the
  // rest. The index search and the search of one value both match through these bounds.
  void TextSearchKeyBounds(uint16_t FieldNum, const std::string& SearchWord, uint8_t* BeginKey,
                           uint8_t* EndKey) const;
  bool TextSearch(uint16_t FieldNum, const std::string& FieldName, const char* SearchWordBuffer,
                  int32_t SearchWordBufferSize, const uint8_t* ValueWordBuffer,
                  int32_t ValueWordBufferSize);
  int32_t TextOccurs(uint16_t FieldNum, const std::string& FieldName, const char* SearchWordBuffer,
                     int32_t SearchWordBufferSize, const uint8_t* ValueWordBuffer,
                     int32_t ValueWordBufferSize);

  // As the data source of its filters' field nodes: the table name, the two searches above
  // (false and 0 while closed) and LastAutoIncID.
  std::string DataSourceTableName() const override;
  bool DataSourceTextSearch(uint16_t FieldNumber, const std::string& FieldName,
                            std::string_view SearchWords, std::string_view Value) override;
  int32_t DataSourceTextOccurs(uint16_t FieldNumber, const std::string& FieldName,
                               std::string_view SearchWords, std::string_view Value) override;
  int32_t DataSourceLastAutoIncID() override;

  // ---- Callbacks (core/cursor_callbacks.cpp) ----
  void SetSteppedProgressCallback(void* ClientData, pSteppedProgressCallback Callback);
  void SetLogCallback(void* ClientData, pLogCallback Callback);
  void SetProgressCallback(void* ClientData, pProgressCallback Callback);
  void SetDataLostCallback(void* ClientData, pDataLostCallback Callback);
  // Each calls its installed procedure; nothing without one, so that DoDataLost then leaves
  // Continue and StopAsking as the caller set them.
  void DoSteppedProgress(const std::string& Step, uint16_t PercentDone);
  void DoProgress(uint16_t PercentDone);
  void DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking);
  // Hands one line to the log callback, when one is installed. The storage engine's header
  // repairs call it from code that is also built without the rest of the cursor (its tests),
  // where the cursor's type information is missing; the call needs no dynamic type check.
  __attribute__((no_sanitize("vptr"))) void DoLog(const std::string& LogMessage) override {
    if (FLogCallback != nullptr) FLogCallback(FLogClientData, LogMessage);
  }
  // Gives every installed callback the new client data.
  void CheckCallbacks(void* NewClientData) override;

  // Reports and maintenance.
  // ---- Verifying and repairing (maintenance/repair_*.cpp) ----
  // Checks the closed table's three files against each other and, unless VerifyOnly, mends
  // what it finds; every finding is a line to the log callback. True when the table was found
  // valid. SendProgress and SendLog are not consulted: the installed callbacks decide.
  bool RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool SendProgress, bool SendLog,
                   bool ForceIndexRebuild, bool RecoverDeletedRecords);
  // The chain of one BLOB value from FirstBlock (0: none) on the open table; True when sound.
  // Unless VerifyOnly the chain is mended, FirstBlock set to 0 when the value is dropped.
  bool CheckBlobChain(bool VerifyOnly, int32_t& FirstBlock, bool FixBlobSignatures,
                      int32_t RecordID, int32_t RecordNumber, int32_t Signature);
  // Binary searches of the repair's sorted lists: True when the value is listed; Index is
  // where it is or would be inserted.
  bool FindRecordID(int32_t ID, int32_t& Index) const;
  bool FindBlockNumber(int32_t Number, int32_t& Index) const;
  // Bytes of the BLOB file the open table's values and free blocks take.
  int64_t GetBlobSpaceUsed();

  // ---- Upgrading tables of the older formats (maintenance/upgrade_table*.cpp) ----
  // Converts the closed table's files of format version 0 to 5 into the current format beside
  // the table, swaps them in (the old files kept under the upgrade extensions) and repairs
  // the result. A table at the current version or above is only logged as such.
  void UpgradeTable(bool SendProgress, bool SendLog);
  // A minimum, maximum or default text of an old table in its current canonical form, read in
  // the format settings in force; texts that are none of the recognised forms stay.
  static std::string UpgradeValueText(const std::string& Text, uint8_t DataType);
  // The record hash of a converted record, as CalcRecordHash gives it for the open table.
  static TMD5Digest CalcUpgradeRecordHash(std::span<const uint8_t> Record,
                                          std::span<const TFieldDefinition> FieldDefinitions);

  // ---- A copy of the index file across an index rebuild (maintenance/index_backup.cpp) ----
  // Flushes the open table and copies its index file to TempDataDirectory under the table's
  // name with the index backup extension.
  void InternalBackupIndex(TDataDirectory* TempDataDirectory);
  // Unless RemoveOnly, copies that copy back over the index file; then with RemoveBackup
  // deletes the copy, otherwise moves it into the table's directory as its index backup.
  void InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly, bool RemoveBackup);

  // ---- Optimising and copying tables (maintenance/optimize_table.cpp, copy_table.cpp,
  // table_backup.cpp) ----
  // On a closed, exclusive, writable cursor: the live records rewritten in the order of the
  // index of that name (empty: the primary index) into a new table built in the temporary
  // location, whose files then take the place of the old ones (these kept under the backup
  // extensions unless SuppressBackups); answers the records copied. 8965, the old files
  // untouched, when the index reaches a record twice, reaches a deleted one or misses a live
  // one. Progress goes to the installed callback whatever SendProgress says.
  int32_t OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups,
                        bool SendProgress);
  // On the open cursor, under its read lock: a table NewTableName in the directory
  // NewDataDirectoryName (empty: the cursor's own; "Memory": the in-memory database) with the
  // visible fields that are not hidden as stored fields, every table parameter, with
  // CopyIndexes the indexes whose fields all came along, and with CopyData the records in
  // the current order, range and filters with their identifiers. An existing table of the
  // name is replaced; 11013 for the cursor's own table. A copy that fails is removed.
  void CopyTable(const std::string& NewDataDirectoryName, const std::string& NewTableName,
                 bool CopyIndexes, bool SendProgress, bool CopyData);
  // On the closed table: its files renamed to the backup extensions in place (earlier
  // backups replaced, missing files skipped), or moved into ActualDataDirectory under
  // ActualTableName.
  void InternalBackupTable();
  void InternalRestoreTable(TDataDirectory* ActualDataDirectory,
                            const std::string& ActualTableName);

  // ---- Delimited text files (maintenance/import_table.cpp, maintenance/export_table.cpp) ----
  // The file's columns in order; an empty entry is a column import skips (and export leaves
  // empty). A header line read by ImportTable fills the list, see there.
  using TDelimitedFieldList = std::vector<std::optional<TFieldDefinition>>;
  // Appends the records of a delimited text file; answers how many. With Headers the first
  // line names the fields: each name replaces the list entry at its position and adds one
  // empty entry at the list's end. Reserved is not used; progress always goes to the progress
  // callback. Records appended before an error stay; the cursor is refreshed either way.
  int32_t ImportTable(const std::string& FileName, char Delimiter, bool SendProgress, bool Headers,
                      char DecimalSeparator, const std::string& TimeFormat,
                      const std::string& DateFormat, uint16_t Reserved,
                      TDelimitedFieldList& FieldDefinitions);
  // Writes the visible records in the current order into a new delimited text file; answers
  // how many.
  int32_t ExportTable(const std::string& FileName, char Delimiter, bool SendProgress, bool Headers,
                      char DecimalSeparator, const std::string& TimeFormat,
                      const std::string& DateFormat, uint16_t Reserved,
                      const TDelimitedFieldList& FieldDefinitions);

  // ---- Table definitions and creation (maintenance/) ----
  // The 32 index slots of a definition set: 0 the primary index, 1 to the index count the
  // secondary indexes, 31 the full-text index.
  using TIndexDefinitionArray = std::array<TIndexDefinition, INDEX_SLOT_COUNT>;
  // The guards every maintenance operation starts with (maintenance/table_guards.cpp): 10253
  // unless exclusive, 11013 when read-only, 10031 when open. CheckTransaction commits and
  // ends a transaction running on the directory, except for a result set that is no source
  // table.
  void CheckExclusive();
  void CheckNotReadOnly();
  void CheckNotOpen();
  void CheckTransaction();
  // The whole check of a definition set, in a fixed order, the first failure raising: the
  // password (10015), the locale (15878), the field count (9492), the page size (9487), the
  // index count (9487), the BLOB block size (9498), then the fields with offsets and the
  // indexes. The definitions are completed as they pass (names trimmed, sizes, offsets, the
  // automatic primary index, the full-text slot) and may be partly completed after a failure.
  void VerifyTableDefinition(int32_t NewLocaleID, bool NewEncrypted, const std::string& NewPassword,
                             int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                             int32_t NewLastAutoIncValue,
                             std::span<TFieldDefinition> FieldDefinitions, uint8_t NewIndexCount,
                             TIndexDefinitionArray& IndexDefinitions, bool AllowExpressionFields);
  // Names (10038), numbers, types, lengths, compression and computed fields (10000), default
  // and limit texts (10006); sizes completed, and with AssignOffsets the stored fields laid
  // out one after another from the record header on.
  void VerifyFieldDefinitions(bool AssignOffsets, std::span<TFieldDefinition> FieldDefinitions,
                              bool AllowExpressionFields);
  // Slots 0 to IndexCount, then slot 31: names (10022, 10027), compression (9487), key
  // fields (10023, 12292) and key sizes against the page (10026, a page holds at least three
  // keys); KeySize and KeyFieldCount completed.
  void VerifyIndexDefinitions(int32_t IndexPageSize, std::span<TFieldDefinition> FieldDefinitions,
                              uint8_t IndexCount, TIndexDefinitionArray& IndexDefinitions);
  // The smallest of the page sizes 4,096, 8,192 and 16,384 whose keys may be 256, 512 or any
  // more bytes long, for the largest key of slots 0 to IndexCount; slot 0 and the sizes of
  // the key fields are completed on the way.
  static int32_t GetMaxPageSize(std::span<TFieldDefinition> FieldDefinitions, uint8_t IndexCount,
                                TIndexDefinitionArray& IndexDefinitions);
  // Creates the table named by TableName (maintenance/create_table.cpp) on an exclusive,
  // writable cursor: sizes rounded up to multiples of 8, the definitions checked and
  // completed, the files made (without OverwriteExisting only when the table does not exist,
  // else 13060) and the full-text parameters stored. With LeaveOpen the cursor stays open on
  // the new table. TextStopWords nullptr and empty sets keep the engine's defaults.
  void CreateTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                   bool NewEncrypted, const std::string& NewPassword,
                   const std::string& NewDescription, int32_t NewIndexPageSize,
                   int32_t NewBlobBlockSize, int32_t NewLastAutoIncValue,
                   const std::vector<std::string>* TextStopWords, const TCharSet& TextSpaceChars,
                   const TCharSet& TextIncludeChars, bool OverwriteExisting,
                   std::span<TFieldDefinition> FieldDefinitions, uint8_t NewIndexCount,
                   TIndexDefinitionArray& IndexDefinitions, bool LeaveOpen);
  // Delete and rename the closed table's files (maintenance/delete_table.cpp) once its header
  // was read: 10498 for an encrypted table without its password, 12036 for no table.
  void DeleteTable();
  void RenameTable(const std::string& NewTableName);
  // On the open table (maintenance/empty_table.cpp): EmptyTable removes every record, key and
  // BLOB, keeping the full-text parameters; EmptyIndex discards the index file's contents.
  void EmptyTable();
  void EmptyIndex();
  // The table's full-text parameters (maintenance/full_text_params.cpp), read from the index
  // file once per open cursor (the engine's defaults when none are stored; 8965 for a damaged
  // chain), and written back by the cursor that assigned them when it closes.
  const TLocaleStringList& TextStopWords();
  const TCharSet& TextSpaceChars();
  const TCharSet& TextIncludeChars();
  void GetTextIndexParams();
  void ReadTextIndexParams();
  void AssignTextIndexParams(const TLocaleStringList& StopWords, const TCharSet& SpaceChars,
                             const TCharSet& IncludeChars);
  void WriteTextIndexParams();

  // ---- Restructuring a table (maintenance/alter_table*.cpp, definition_changes.cpp) ----
  // Gives the closed table new field and index definitions and parameters, the cheapest way:
  // a new table built beside it and swapped in when the records must change, the changed
  // indexes rebuilt in place when only indexes or full-text parameters change, else the
  // definitions and the data header rewritten. NewLastAutoIncValue -1 and empty character
  // sets keep the table's; SendProgress and SendDataLost are not consulted. A data loss is
  // reported and accepted, or with Continue False leaves the table as it was; any other
  // failure leaves it as it was too and is raised.
  void AlterTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                  bool NewEncrypted, const std::string& NewPassword,
                  const std::string& NewDescription, int32_t NewIndexPageSize,
                  int32_t NewBlobBlockSize, int32_t NewLastAutoIncValue,
                  const std::vector<std::string>* TextStopWords, const TCharSet& TextSpaceChars,
                  const TCharSet& TextIncludeChars, bool SuppressBackups, bool SendProgress,
                  bool SendDataLost, uint16_t NewFieldCount,
                  std::span<TFieldDefinition> FieldDefinitions, uint8_t NewIndexCount,
                  TIndexDefinitionArray& IndexDefinitions);
  // Whether records must change for New to replace Current (names and descriptions aside;
  // INTEGER to AUTOINC counts, the reverse does not).
  static bool FieldDefinitionChanged(const TFieldDefinition& Current, const TFieldDefinition& New);
  // Whether an index must be rebuilt for New to replace the open table's Current; 9985 for a
  // key field none of FieldDefinitions has.
  bool IndexDefinitionChanged(const TIndexDefinition& Current, const TIndexDefinition& New,
                              std::span<const TFieldDefinition> FieldDefinitions);
  // Key field numbers of slots 0 to IndexCount and 31 become field positions, then every
  // field's number its position.
  void RenumberFields();
  // A slot defined anew with an empty index, or only its name and key fields rewritten; the
  // cursor's key definition follows when the slot is the current index.
  void SetIndexDefinition(uint8_t CurIndexPos, const TIndexDefinition& Buffer);
  void UpdateIndexDefinition(uint8_t CurIndexPos, const TIndexDefinition& Buffer);
  void UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                        uint16_t NewUserMinorVersion, int32_t NewLastAutoIncValue,
                        int32_t NewBlobBlockSize, int32_t NewIndexPageSize,
                        const std::string& NewDescription, const std::string& NewPassword,
                        bool NewEncrypted);

 private:
  // The request of one AlterTable call, completed (maintenance/alter_table_request.h), and
  // its three ways.
  struct TAlterRequest;
  void RestructureTable(TAlterRequest& Request);
  void RebuildChangedIndexes(TAlterRequest& Request);
  void RewriteDefinitions(const TAlterRequest& Request);

 public:
  // ---- Table streams (maintenance/table_stream_save.cpp, table_stream_load.cpp) ----
  // Mode 0: the visible records in the current order; 1: the same with each record's header;
  // 2: every physical record with a non-zero status, in physical order, with its header.
  // DestBuffer is empty and DestBufferSize 0 when nothing was written.
  void SaveToStream(std::vector<uint8_t>& DestBuffer, int32_t& DestBufferSize, uint8_t Mode,
                    bool SendProgress);
  // Writes the stream's records into the table: mode 0 appends them as new records, mode 1
  // appends them keeping their number, ID and hash, mode 2 applies deletes, changes and
  // appends. A damaged stream raises 11312 with the fault's message.
  void LoadFromStream(const uint8_t* SourceBuffer, int32_t SourceBufferSize, uint8_t Mode,
                      bool SendProgress, bool SendErrors);
  // Asked when a record of a changes stream fails (OperationType 0 append, 1 modify, 2
  // delete): Response 0 raises the error, 1 ends the load silently, 2 tries the record
  // again, 3 gives the record up and goes on with the next; any other value counts as 0.
  using pCacheErrorCallback = void (*)(void* ClientData, int32_t RecordNumber, uint16_t RecordSize,
                                       uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                                       const std::exception& E, uint8_t OperationType,
                                       bool Retrying, uint8_t& Response);
  void SetCacheErrorCallback(void* ClientData, pCacheErrorCallback Callback) {
    FCacheErrorClientData = ClientData;
    FCacheErrorCallback = Callback;
  }
  // Response 0 without a callback. The BLOB values the old record holds open are released
  // afterwards, also when the callback raises.
  void CacheError(int32_t RecordNumber, uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                  const std::exception& E, uint8_t OperationType, bool Retrying, uint8_t& Response);

  // ---- Cached updates (maintenance/cached_updates_copy.cpp, cached_updates_apply.cpp) ----
  // The copy of the open cursor's visible records in a private session's in-memory
  // directory: a temporary, exclusive table of the non-hidden fields and the indexes they
  // key, marked CachedUpdates, so that its changes are kept as record states. Made on the
  // first call and refilled on every call, pending changes discarded; a failure while making
  // it frees whatever was made. The cursor owns it until CloseCachedUpdates.
  TDataCursor* GetCachedUpdatesCursor();
  TDataCursor* CacheDataCursor() const { return FCacheDataCursor; }
  // Refills the copy with this cursor's visible records, their numbers, IDs and hashes.
  void PopulateCachedUpdates();
  // Called on the copy: its appends, changes and deletes go into DestCursor's table, each
  // failure offered to DestCursor's cache-error callback. Nothing unless this is a copy.
  void ApplyCachedUpdatesToCursor(TDataCursor& DestCursor, bool SendErrors);
  // Frees the copy, its directory and its session, and forgets the cache-error callback,
  // which belongs to this opening as the other callbacks do. Called by CloseCursor.
  void CloseCachedUpdates();

 private:
  void CreateCachedUpdatesCopy();
  void FreeCachedUpdatesCopy() noexcept;
  // SaveToStream limited to the visible fields at Positions, in that order.
  void SaveFieldsToStream(std::vector<uint8_t>& DestBuffer, int32_t& DestBufferSize, uint8_t Mode,
                          std::span<const uint16_t> Positions);
  TDataSession* FCacheDataSession = nullptr;
  TDataDirectory* FCacheDataDirectory = nullptr;
  TDataCursor* FCacheDataCursor = nullptr;
  // Set on a copy for its life: its records' bytes 1 to 4 name the source records even
  // while the fill has CachedUpdates off, so no read may stamp them with the copy's numbers.
  bool FCacheDataCopy = false;
  // Physical order with the range off while a mode-2 stream is written or applied; the
  // index, the range and the filter state come back when it ends (table_stream_order.h).
  class TStreamOrderScope;
  void* FCacheErrorClientData = nullptr;
  pCacheErrorCallback FCacheErrorCallback = nullptr;

  // ---- Record changes: the shared steps (core/cursor_change_steps.cpp) ----
  bool OptimisticLocking() const;
  // The number of the record the cursor is on, in any order; 0 when none.
  int32_t CurrentRecordNumber() const;
  // Starts an edit of the current record (GetCurrentRecord with LockIt).
  void StartEdit();
  void RunTrigger(uint8_t TriggerType, int32_t RecordNumber, uint8_t* RecordBuffer,
                  uint8_t* OldRecordBuffer);
  // Runs Before, then Change until it succeeds or the error callback ends it, then After the
  // same way. Change sets Stored once the record is stored: running again then skips it.
  void RunRecordChange(uint8_t ErrorType, int32_t RecordNumber, uint8_t* RecordBuffer,
                       TCallableRef<void()> Before, TCallableRef<void(bool& Stored)> Change,
                       TCallableRef<void()> After);
  // Key upkeep of every slot from 0 to IndexCount; Replace answers whether a key changed.
  // With CheckUnique a key that a unique index holds already raises 9729 naming the index;
  // the change scope the call runs in then undoes what the earlier slots took.
  void InsertRecordKeys(const uint8_t* Record, int32_t RecordNumber, bool CheckUnique);
  bool ReplaceRecordKeys(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNumber,
                         bool CheckUnique);
  void DeleteRecordKeys(const uint8_t* Record);
  // The stored record's bytes and the cursor's copies.
  void CopyToStored(const uint8_t* Source, uint8_t* Stored) const;
  void SetCurrentFromStored(const uint8_t* Stored, int32_t RecordNumber);
  // Zero contents, number 0.
  static void EmptyRecord(TRecord& Record);
  int32_t InternalAppend(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash,
                         bool SkipKeyChecks, bool SkipAutoInc, bool CopyRecordNo, bool& Stored);
  void InternalModify(uint8_t* RecordBuffer, int32_t RecordNumber, bool UnlockIt,
                      bool RefreshFilter, bool SkipKeyChecks, bool& Stored);
  void InternalDelete(uint8_t* RecordBuffer, int32_t RecordNumber, bool RefreshFilter,
                      bool& Stored);
  // The record an edit locked under the pessimistic protocol (0: none).
  int32_t FEditRecordNumber = 0;

  // Raises Code with the cursor's table and directory names.
  [[noreturn]] void RaiseCursorError(uint16_t Code, const std::string& FieldName = {}) const;
  // Index building (maintenance/add_index.cpp, delete_index.cpp): the shared steps of the two
  // adds, the record visit (false: the callback stopped it), the release of a slot's pages,
  // the automatic primary index rebuilt from the live records (the table recounted), and the
  // cursor put at the beginning of Slot after the index set changed.
  void AddIndex(bool Primary, const TIndexDefinition& NewIndexDefinition,
                bool SuppressKeyViolation);
  bool VisitRecordsForNewIndex(uint8_t Slot, const std::string& ErrorName,
                               bool SuppressKeyViolation, std::vector<int32_t>& Violating);
  void ReleaseIndexPages(uint8_t IndexPos);
  void RebuildAutoPrimaryIndex();
  void StartAfterIndexChange(uint8_t Slot);
  // The steps of OpenCursor once the table is held, and of CloseCursor.
  void InitializeOpenCursor();
  void ReleaseOpenState() noexcept;
  void ClearCallbacks() noexcept;
  void SetupFieldDefinitions();
  void LoadKeyDefinition();
  // The index file was made afresh and nothing has been built in it since.
  bool IndexFileIsFresh();
  // Whether lock operations apply: neither exclusive nor marked read-only.
  bool TakesLocks() const { return !FExclusive && !FMarkedReadOnly; }
  // The refresh after a change: stamps taken over, range and filters recomputed.
  void RefreshState();
  // The data header of the closed table, read from its file.
  void ReadClosedDataHeader(TDataHeader& Header, std::string& Password);
  // The visible definition of FieldNum, or with Physical the table's; the pseudo-fields
  // 65535 and 65534 from the table. 9985 when there is none.
  TFieldDefinition& ValueFieldDefinition(uint16_t FieldNum, bool Physical);
  void GetFieldValue(const TFieldDefinition& Field, const uint8_t* RecordBuffer, void* Target,
                     bool& IsBlank) const;
  void PutFieldValue(const TFieldDefinition& Field, uint8_t* RecordBuffer, bool BlobEmpty,
                     bool WriteToExpressions, const void* Source);

  // Identity.
  TDataDirectory* FDataDirectory = nullptr;
  TDataTable* FDataTable = nullptr;
  std::string FTableName;
  std::string FErrorTableName;

  // The table's header update stamps as this cursor last saw them.
  int32_t FLastDataUpdateStamp = 0;
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;

  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FResultSet = false;
  bool FSourceTable = false;
  bool FTemporary = false;
  bool FSystemOpen = false;
  bool FCachedUpdates = false;
  bool FRepairing = false;
  bool FAlteringStructure = false;
  bool FSuppressRecordIDs = false;
  bool FSuppressTriggers = false;
  bool FNoCursorChangeDetection = false;

  // The four record objects of the open cursor, and the page object FCurrentPage points to.
  std::unique_ptr<TRecord> FCurrentRecord;
  std::unique_ptr<TRecord> FLastRecord;
  std::unique_ptr<TRecord> FScratchRecord;
  // The copy a record is hashed in (core/cursor_record_hash.cpp).
  std::unique_ptr<TRecord> FHashRecord;
  std::unique_ptr<TPage> FOwnedCurrentPage;
  // The page in which the record changes' walks of each index slot take their positions:
  // made once for the open cursor, not once per slot and change.
  std::unique_ptr<TPage> FSlotTreePage;
  // The key path and tree those walks use one slot after the other, kept from change to
  // change like the page: a path made per slot clears some ten kilobytes each time.
  std::unique_ptr<TCursorKeyPath> FSlotTreePath;
  std::unique_ptr<TIndexTree> FSlotTree;
  // The stored record as a modify or delete found it, kept from change to change so that a
  // statement changing many rows allocates it once.
  std::vector<uint8_t> FStoredBefore;

  pSteppedProgressCallback FSteppedProgressCallback = nullptr;
  void* FSteppedProgressClientData = nullptr;
  pLogCallback FLogCallback = nullptr;
  void* FLogClientData = nullptr;
  pProgressCallback FProgressCallback = nullptr;
  void* FProgressClientData = nullptr;
  pDataLostCallback FDataLostCallback = nullptr;
  void* FDataLostClientData = nullptr;

  // Range and filters beside those of the key path: the records inside the range, the
  // filters by handle, and the parser of filter texts (the cursor is its owner, so that
  // names resolve to the cursor's fields).
  TDataBitmap FRangeBitmap;
  THandleObjects FFilterHandles{MAX_CURSOR_FILTERS, false};
  std::unique_ptr<TExpressionParser> FFilterExpressionParser;
  // The type checker of filter expressions, owned like the parser.
  std::unique_ptr<TExpressionVerifier> FFilterExpressionVerifier;
  double FFilterExecutionTime = 0;
  // The filters in evaluation order; the cursor frees them, the registry above numbers them.
  std::vector<TFilter*> FFilters;
  void InsertFilter(TFilter* Filter);
  void UpdateFiltersInEffect();
  // Evaluates again, from list position First on, every active filter that started from the
  // bitmaps of the filters ahead of it, once one of those changed or went.
  void RefreshDependentFilters(size_t First);
  // The end of every filter change: combined bitmap, key list, position.
  void FinishFilterChange();
  // The combined bitmap and key list of a filter change, the position left as it is.
  void CombineFilterSet();
  // The reset part of ResetFilter: the filter's outer-row constants and its bitmap, and those
  // of the filters that start from it. A failure finishes the change before it goes on.
  void ReevaluateResetFilter(int32_t FilterHandle, const void* RecordBuffer, void* ClientData,
                             pEvaluateFieldCallback FieldCallback, int32_t LocaleID);

  // The open BLOB buffers of the cursor.
  THandleObjects FBlobBuffers{MAX_BLOB_BUFFERS, false};

  // Visible fields (private copies, position 1 first) and the size of a record buffer
  // (computed fields included); the locale's collation map.
  std::vector<TFieldDefinition> FFieldDefinitions;
  uint16_t FFieldCount = 0;
  uint16_t FRecordSize = 0;
  const TLocaleCharMap* FCharMap = nullptr;
  bool FHasValidityChecks = false;
  bool FHasDefaultValues = false;
  bool FHasExpressionFields = false;
  bool FHasAutoIncFields = false;
  bool FCalculatingFields = false;

  // Read-ahead: the least records a miss reads for this cursor, the blocks its BLOB reads
  // last asked for (set before each block request), and statistics.
  int32_t FRecordsToRead = 1;
  int32_t FReadAheadRecords = 1;
  int32_t FReadAheadBlocks = 0;
  int32_t FTotalReadAheads = 0;
  int64_t FTotalSizeReadAheads = 0;
  // The runs the data file's cache asked this cursor's walks for.
  TReadAheadWindow FRecordReadAhead;
  // The direction and runs of an append's fetch of the free list's head.
  TFreeListReadAhead FFreeListReadAhead;

  // Lists repair works with, and the run under way (nullptr outside RepairTable).
  friend class TTableRepair;
  std::vector<int32_t> FRecordIDList;
  std::vector<int32_t> FBlockOffsetList;
  TTableRepair* FTableRepair = nullptr;

  std::unique_ptr<TCallbackObject> FCallbackRecordObject;
  std::unique_ptr<TCallbackObject> FCacheCallbackRecordObject;

  // ---- Table definitions and creation: the full-text parameters ----
  // Read once per open cursor; dirty when assigned and not yet written.
  TLocaleStringList FTextStopWords;
  TCharSet FTextSpaceChars;
  TCharSet FTextIncludeChars;
  bool FTextParamsDirty = false;
  bool FTextParamsRead = false;
};

}  // namespace zeltim
