// TZELTIMRecord, the record object trigger and error handlers receive: field access by name to
// the record the engine is inserting, changing or deleting, writes included, through its
// one-record dataset. The engine's cursor keeps it and frees it when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/record/record_dataset.h"
#include "engine/storage/engine/engine_callbacks.h"

namespace zeltim {

class TZELTIMRecord : public TCallbackObject {
 public:
  TZELTIMRecord();
  ~TZELTIMRecord() override;
  TZELTIMRecord(const TZELTIMRecord&) = delete;
  TZELTIMRecord& operator=(const TZELTIMRecord&) = delete;

  TZELTIMRecordDataSet& RecordDataSet() const { return *FRecordDataSet; }
  int FieldCount() const { return FRecordDataSet->FieldCount(); }
  zplat::TFields& Fields() const { return FRecordDataSet->Fields(); }
  bool Modified() const { return FRecordDataSet->Modified(); }
  int32_t RecNo() const { return FRecordDataSet->RecNo(); }
  int32_t RecordID() const { return FRecordDataSet->RecordID(); }
  std::string RecordHash() const { return FRecordDataSet->RecordHash(); }
  int RecordSize() const { return FRecordDataSet->RecordSize(); }

  // One name: that field's value; several separated by ";": an array of their values.
  zplat::TVariant GetFieldValue(std::string_view FieldName) const;
  void SetFieldValue(std::string_view FieldName, const zplat::TVariant& Value);
  zplat::TField* FieldByName(std::string_view FieldName) const;
  zplat::TField* FindField(std::string_view FieldName) const;
  void GetFieldNames(zplat::TStringList& List) const;
  std::unique_ptr<zplat::TStream> CreateBlobStream(zplat::TField* Field,
                                                   zplat::TBlobStreamMode Mode);
  int GetBlobFieldData(int FieldNo, zplat::TBytes& Buffer);

  // The record the engine works on: the dataset shows it (refreshed when open, else opened).
  void AttachRecord(TDataCursor* Cursor, int32_t RecordNumber, bool PhysicalFields,
                    uint8_t* RecordBuffer, uint8_t* OldRecordBuffer);
  void BeginEdit();
  // In the edit state only: posts when modified, else cancels. Posting writes nothing more:
  // the values went into the engine's buffer as they were set.
  void EndEdit();
  bool IsEditing() const;
  // Ends an edit whose buffers may be gone (an operation that failed without an error call
  // that ended it), touching none of them.
  void DropEdit();

  // Set by the error bridge when its handler answered daRetry: the engine runs the operation
  // again, and its before-trigger goes on with the edit the error handler left.
  bool RetryPending() const { return FRetryPending; }
  // Whether the record dataset shows this engine buffer.
  bool Shows(const void* RecordBuffer) const {
    return FRecordDataSet->FRecordBuffer == RecordBuffer;
  }
  void SetRetryPending(bool Value) { FRetryPending = Value; }

 private:
  std::unique_ptr<TZELTIMRecordDataSet> FRecordDataSet;
  bool FRetryPending = false;
};

}  // namespace zeltim
