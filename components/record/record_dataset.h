// TZELTIMRecordDataSet, the one-record dataset behind a record object: it shows the record the
// engine is inserting, changing or deleting, straight from the engine's own record buffers,
// so that field values a trigger handler writes are the values the engine goes on to store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "components/dataset/zeltim_base_dataset.h"
#include "engine/storage/index/index_definition.h"

namespace zeltim {

class TZELTIMRecordDataSet : public TZELTIMBaseDataSet {
 public:
  explicit TZELTIMRecordDataSet(zplat::TComponent* AOwner = nullptr) : TZELTIMBaseDataSet(AOwner) {}
  ~TZELTIMRecordDataSet() override;

  // The record the engine works on; refreshes the open dataset, or opens it.
  void Attach(TDataCursor* Cursor, int32_t RecordNumber, bool PhysicalFields, uint8_t* RecordBuffer,
              uint8_t* OldRecordBuffer);
  // Forgets the engine's buffers without touching them (they may be gone): fields read as
  // empty and writes are dropped until the next Attach.
  void ForgetBuffers();

  int RecordCount() override { return 1; }
  int RecNo() override { return FRecordNumber; }
  int RecordSize() const;
  int32_t RecordID();
  // 32 upper-case hexadecimal characters, byte by byte in storage order.
  std::string RecordHash();
  bool CanModify() override { return true; }

  bool GetFieldData(zplat::TField* Field, void* Buffer) override;
  bool GetFieldData(int FieldNo, void* Buffer);
  void StoreFieldData(zplat::TField* Field, const void* Buffer) override;
  void WriteStateFieldValue(zplat::TDataSetState State, zplat::TField* Field,
                            const zplat::TVariant& Value) override;
  // The whole BLOB of the state's record into Buffer (grown when shorter); its size.
  int GetBlobFieldData(int FieldNo, zplat::TBytes& Buffer);
  std::unique_ptr<zplat::TStream> CreateBlobStream(zplat::TField* Field,
                                                   zplat::TBlobStreamMode Mode) override;

 protected:
  virtual void ClearFieldDefs();
  uint8_t* StateRecordBuffer() override;

  void OpenRecordSource() override;
  void CloseRecordSource() override;
  bool RecordSourceIsOpen() const override { return FHandle != nullptr; }
  void LoadFieldDefsFromCursor() override;
  zplat::TRecordBuffer NewRecordBuffer() override { return FRecordBuffer; }
  void DisposeRecordBuffer(zplat::TRecordBuffer& Buffer) override { Buffer = nullptr; }
  void ClearRecordBuffer(zplat::TRecordBuffer) override {}
  void PrepareNewRecord(zplat::TRecordBuffer) override {}
  zplat::TGetResult FetchRecord(zplat::TRecordBuffer Buffer, zplat::TGetMode GetMode,
                                bool DoCheck) override;
  // First and Last find the one record again however far Next and Prior moved past it.
  void MoveToBeginning() override { FPosition = 0; }
  void MoveToEnd() override { FPosition = 2; }
  // Field values went into the engine's buffer as they were set: posting writes nothing.
  void WriteRecordToCursor() override {}
  void DeleteCursorRecord() override {}
  void AddRecordToCursor(zplat::TRecordBuffer, bool) override {}
  void PositionOnBuffer(zplat::TRecordBuffer) override {}
  void PositionOnBookmark(const zplat::TBookmark&) override {}
  zplat::TBookmarkFlag ReadBookmarkFlag(zplat::TRecordBuffer) override {
    return zplat::TBookmarkFlag::bfCurrent;
  }
  void WriteBookmarkFlag(zplat::TRecordBuffer, zplat::TBookmarkFlag) override {}
  void ReadBookmarkData(zplat::TRecordBuffer, zplat::TBookmark&) override {}
  void WriteBookmarkData(zplat::TRecordBuffer, const zplat::TBookmark&) override {}
  bool FieldIsIndexed(zplat::TField* Field) override;
  void ReleaseBlobField(zplat::TField* Field) override;

 private:
  friend class TZELTIMRecord;

  void GetIndexInfo();

  bool FPhysicalFields = true;
  // 0 before the record, 1 on it, 2 after it.
  int32_t FPosition = 0;
  std::array<uint16_t, MAX_KEY_FIELDS> FIndexFieldMap{};
  bool FCaseInsIndex = false;
  uint16_t FKeySize = 0;
  int32_t FRecordNumber = 0;
  uint8_t* FRecordBuffer = nullptr;
  uint8_t* FOldRecordBuffer = nullptr;
  int32_t FIndexFieldCount = 0;
  // The cursor to attach at the next open.
  TDataCursor* FCursor = nullptr;
};

}  // namespace zeltim
