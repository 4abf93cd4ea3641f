// The dataset: the framework's record protocol over a source of records that a concrete
// dataset supplies through its steps (open, fetch current, next and prior records, position,
// edit, post, delete, cancel). The framework keeps a window of record buffers (as many as the
// largest data link shows, plus one spare), the dataset state, the field objects and the
// notifications to its data sources, and runs the before and after events around each
// operation. Field values live in the record buffers in their native forms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/components/component.h"
#include "platform/db/defs/field_defs.h"
#include "platform/db/fields/field.h"
#include "platform/db/fields/field_classes.h"
#include "platform/db/fields/field_list.h"
#include "platform/db/types/data_action.h"
#include "platform/db/types/dataset_state.h"

namespace zplat {

class TDataSet;
class TDataSource;
class TDataLink;
class TStringList;

using TRecordBuffer = uint8_t*;
// A bookmark: the dataset's bookmark bytes, BookmarkSize long (zero bytes included); empty
// when there is none.
using TBookmark = std::string;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent, public TFieldHost {
 public:
  explicit TDataSet(TComponent* AOwner = nullptr);
  // Lets go of its data sources and fields and frees its default fields. A concrete dataset
  // closes itself in its own destructor (Destroying, then Close), while its steps still exist.
  ~TDataSet() override;

  // --- opening and closing
  bool Active() const;
  // While loading, the value waits for Loaded. An open that fails holds nothing: buffers,
  // default fields and the source are released and the dataset stays closed.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const override { return FState; }
  bool Modified() const { return FModified; }
  // "Cannot perform this operation on a closed dataset" / "... on an open dataset".
  void CheckActive() const;
  void CheckInactive() const;

  // --- fields
  TFieldDefs& FieldDefs() { return *FFieldDefs; }
  // Brings the field definitions up to date through LoadFieldDefsFromCursor.
  void UpdateFieldDefs();
  TFields& Fields() { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TField* FindField(std::string_view FieldName) const;
  // "Field '%s' not found", the dataset named.
  TField* FieldByName(std::string_view FieldName) const;
  TField* FieldByNumber(int FieldNo) const { return FFields.FieldByNumber(FieldNo); }
  // The fields named in a list separated by ";", each found by FieldByName.
  void GetFieldList(std::vector<TField*>& List, std::string_view FieldNames) const;
  void GetFieldNames(TStringList& List) const;
  // One name: that field's value; several separated by ";": an array of their values.
  TVariant FieldValues(std::string_view FieldNames) const;
  void SetFieldValues(std::string_view FieldNames, const TVariant& Value);
  bool DefaultFields() const { return FDefaultFields; }
  virtual TFieldClass GetFieldClass(TFieldType FieldType) const;

  // --- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // The distance actually moved.
  int MoveBy(int Distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  virtual int RecordCount() { return -1; }
  virtual int RecNo() { return -1; }
  virtual void SetRecNo(int) {}
  virtual bool IsSequenced() { return true; }
  virtual bool CanModify() { return true; }

  // --- editing
  void Append();
  void Insert();
  // On an empty dataset Edit inserts a record.
  void Edit();
  // A required data field that is NULL fails the post: "Field '%s' must have a value".
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void Refresh();
  // Posts a modified edit or insert, cancels an unmodified one (an untouched new record
  // disappears), ends key editing; data sources hear of it first.
  void CheckBrowseMode();
  // Asks the data links to put their pending values into the record.
  void UpdateRecord();

  // --- bookmarks
  bool BookmarkAvailable() const;
  TBookmark Bookmark() const;
  void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
  void GotoBookmark(const TBookmark& Value);
  virtual int CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }
  virtual bool BookmarkValid(const TBookmark&) { return false; }
  int BookmarkSize() const { return FBookmarkSize; }

  // --- data-aware controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }

  // --- filtering and searching (what they do is the concrete dataset's)
  const std::string& Filter() const { return FFilterText; }
  virtual void SetFilter(const std::string& Value) { FFilterText = Value; }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool Value) { FFiltered = Value; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(TFilterRecordEvent Value) { FOnFilterRecord = std::move(Value); }
  bool FindFirst() { return SearchRecord(true, true); }
  bool FindLast() { return SearchRecord(true, false); }
  bool FindNext() { return SearchRecord(false, true); }
  bool FindPrior() { return SearchRecord(false, false); }
  virtual bool Locate(const std::string& KeyFields, const TVariant& KeyValues,
                      TLocateOptions Options);
  virtual TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                          const std::string& ResultFields);

  // --- the record window
  // Whether Buffer holds the cursor's current record; the base answers false.
  virtual bool GetCurrentRecord(TRecordBuffer Buffer);
  // Re-reads the window around the cursor: exact keeps the cursor's record (or fails),
  // otherwise the nearest record is taken; centred puts it in the middle of the window.
  void Resync(TResyncMode Mode);
  // The cursor's position no longer matches any buffer.
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Puts the cursor on the active record.
  void UpdateCursorPos();
  virtual void DataEvent(TDataEvent Event, intptr_t Info);
  // A state for internal work (calculation, filtering, key filling) without notifications.
  // Modified starts false in it and the state's own Modified comes back with RestoreState.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  int BufferCount() const { return FBufferCount; }
  int BufferedRecords() const { return FRecordCount; }
  int ActiveRecord() const { return FActiveRecord; }
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }

  // --- links
  // The data source of a master this dataset follows; none in the base.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Whether DataSource leads, through masters, to this dataset (a circular link).
  bool IsLinkedTo(TDataSource* DataSource) const;

  // --- field access for the fields (TFieldHost)
  TVariant ReadStateFieldValue(TDataSetState State, TField* Field) override;
  void WriteStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) override;
  // The base has no BLOB streams: "Field '%s' is not a BLOB field of this dataset".
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  void AttachField(TField* Field) override;
  void DetachField(TField* Field, bool FieldDestroyed) override;

  // --- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // --- the steps a concrete dataset fills in
  // Opens the record source: the framework's step runs OpenRecordSource, then fills the
  // buffers. Overrides obtain their cursor first and then call it.
  virtual void ActivateCursor();
  // Releases buffers, runs CloseRecordSource, unbinds the fields and frees default fields.
  virtual void DeactivateCursor();
  virtual void OpenRecordSource() = 0;
  virtual void CloseRecordSource() = 0;
  virtual bool RecordSourceIsOpen() const = 0;
  // Fills FieldDefs from the source; the base leaves them as they are.
  virtual void LoadFieldDefsFromCursor() {}
  virtual TRecordBuffer NewRecordBuffer() = 0;
  virtual void DisposeRecordBuffer(TRecordBuffer& Buffer) = 0;
  // A blank record (NULLs and defaults).
  virtual void ClearRecordBuffer(TRecordBuffer Buffer) = 0;
  virtual void ResetCalcFields(TRecordBuffer) {}
  // The framework's step: a blank record, no calculated values, flag bfInserted.
  virtual void PrepareNewRecord(TRecordBuffer Buffer);
  // Reads the current, next or prior record into Buffer. With DoCheck a failure raises;
  // otherwise it answers grError.
  virtual TGetResult FetchRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual void MoveToBeginning() = 0;
  virtual void MoveToEnd() = 0;
  virtual void BeginRecordEdit() {}
  // The framework's step checks required fields; overrides call it first and then write the
  // active record (edit or insert) to the source.
  virtual void WriteRecordToCursor();
  virtual void DeleteCursorRecord() = 0;
  virtual void CancelRecordChanges() {}
  virtual void AddRecordToCursor(TRecordBuffer, bool /*Append*/) {}
  virtual void RefreshCursor() {}
  virtual void PositionOnBuffer(TRecordBuffer Buffer) = 0;
  virtual void PositionOnBookmark(const TBookmark& Bookmark) = 0;
  virtual TBookmarkFlag ReadBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void WriteBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void ReadBookmarkData(TRecordBuffer Buffer, TBookmark& Data) = 0;
  virtual void WriteBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) = 0;
  virtual bool FieldIsIndexed(TField*) { return false; }
  virtual void ReleaseBlobField(TField*) {}
  virtual bool SearchRecord(bool /*Restart*/, bool /*GoForward*/) { return false; }
  // The events around closing, deleting and new records.
  virtual void FireBeforeClose();
  virtual void FireBeforeDelete();
  virtual void FireOnNewRecord();
  // Hands the exception being caught to the application's exception handler.
  virtual void ReportException();
  // Fill the buffers after the last one, or before the first; the number read.
  virtual int GetNextRecords();
  virtual int GetPriorRecords();
  bool GetNextRecord();
  bool GetPriorRecord();

  void Loaded() override;

  // --- helpers for concrete datasets
  void SetBookmarkSize(int Value) { FBookmarkSize = Value; }
  // Fields from the definitions (when the dataset has none of its own), binding by name
  // ("Field '%s' not found", type mismatches refused, sizes from the definitions), calculated
  // slots laid out one after another (a flag byte and the value).
  void CreateFields();
  void DestroyFields();
  void BindFields(bool Binding);
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  // Runs OnCalcFields for Buffer in the calculation state.
  void GetCalcFields(TRecordBuffer Buffer);
  // A calculated field's slot in a calculated-field area: flag byte, then the value.
  static bool ReadCalcSlot(const TField* Field, const uint8_t* CalcArea, void* Value);
  static void WriteCalcSlot(const TField* Field, uint8_t* CalcArea, const void* Value);
  void SetState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  // "Cannot modify a read-only dataset".
  void CheckCanModify();
  // Releases the BLOB of every field a stream changed.
  void FreeFieldBuffers();
  TRecordBuffer Buffers(int Index) const { return FBuffers.at(size_t(Index)); }
  TRecordBuffer TempBuffer() const { return FBuffers.at(size_t(FRecordCount)); }
  // Frees or makes record buffers until Value exist (the window and its spare); a dataset
  // whose buffer layout changed drops them all and makes them again.
  void SetBufferListSize(int Value) { SetBufListSize(Value); }

 private:
  friend class TDataSource;
  friend class TDataLink;

  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void UpdateBufferCount();
  void SetBufferCount(int Value);
  void SetBufListSize(int Value);
  void AdjustFirstRecord(int Delta);
  void MoveBuffer(int CurIndex, int NewIndex);
  void SetCurrentRecord(int Index);
  void ActivateBuffers();
  void ClearBuffers();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& Event);
  void CheckRequiredFields();
  void UpdateCalcFields();
  void OpenFailed();
  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event) Event(this);
  }

  std::unique_ptr<TFieldDefs> FFieldDefs;
  TFields FFields;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;
  TRecordBuffer FCalcBuffer = nullptr;
  int FCalcFieldsSize = 0;
  int FBookmarkSize = 0;
  TDataSetState FState = TDataSetState::dsInactive;
  TDataSetState FDisableState = TDataSetState::dsInactive;
  TDataEvent FEnableEvent = TDataEvent::deDataSetChange;
  int FDisableCount = 0;
  bool FModified = false;
  std::vector<bool> FSavedModified;
  bool FStreamedActive = false;
  bool FDefaultFields = false;
  bool FInternalOpenComplete = false;
  std::string FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;
  TFilterRecordEvent FOnFilterRecord;
};

}  // namespace zplat
