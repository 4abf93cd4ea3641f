// A dataset over rows held in memory, for the framework's tests: physical order, an optional
// filter on one integer column (what a detail shows of its master), a master link, and faults
// on demand (a fetch that raises, a write that fails, an open that fails half way). It counts
// its record buffers so a test can see that nothing is held after a close or a failed open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace zplat::testing {

struct TColumn {
  std::string Name;
  TFieldType Type;
  int Size;
  bool Required;
};

class TMemoryDataSet : public TDataSet {
 public:
  explicit TMemoryDataSet(std::vector<TColumn> Columns, TComponent* AOwner = nullptr);
  ~TMemoryDataSet() override;

  // A row of native values (empty: NULL), added straight to the store.
  void AddRow(const std::vector<TVariant>& Values);
  int StoredRows() const { return int(FRows.size()); }

  // Faults: the fetch after FetchesBeforeFailure more fetches raises; the next write (post
  // or delete) fails; the open fails after the fields were made and the source opened.
  int FetchesBeforeFailure = -1;
  bool FailNextWrite = false;
  bool FailOpen = false;
  // Only rows whose FilterColumn holds FilterValue are visible.
  void SetRowFilter(std::optional<int32_t> Value);
  std::string FilterColumn;

  int BuffersAlive() const { return FBuffersAlive; }
  bool SourceOpen() const { return FSourceOpen; }
  std::vector<std::string> ReleasedBlobs;

  // Master-detail: the master link follows MasterSource's MasterField.
  void SetMasterSource(TDataSource* Value);
  TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }
  TMasterDataLink& MasterLink() { return FMasterLink; }

  int RecordCount() override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  void StoreFieldData(TField* Field, const void* Buffer) override;

 protected:
  void OpenRecordSource() override;
  void CloseRecordSource() override;
  bool RecordSourceIsOpen() const override { return FSourceOpen; }
  void LoadFieldDefsFromCursor() override;
  TRecordBuffer NewRecordBuffer() override;
  void DisposeRecordBuffer(TRecordBuffer& Buffer) override;
  void ClearRecordBuffer(TRecordBuffer Buffer) override;
  void ResetCalcFields(TRecordBuffer Buffer) override;
  TGetResult FetchRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void MoveToBeginning() override { FPos = -1; }
  void MoveToEnd() override { FPos = int(Visible().size()); }
  void BeginRecordEdit() override;
  void WriteRecordToCursor() override;
  void DeleteCursorRecord() override;
  void PositionOnBuffer(TRecordBuffer Buffer) override;
  void PositionOnBookmark(const TBookmark& Bookmark) override;
  TBookmarkFlag ReadBookmarkFlag(TRecordBuffer Buffer) override;
  void WriteBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void ReadBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
  void WriteBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
  void ReleaseBlobField(TField* Field) override;

 private:
  struct TRow {
    int32_t Id;
    std::vector<uint8_t> Image;
  };
  // Indexes into FRows of the rows that pass the filter, in order.
  std::vector<int> Visible() const;
  int FieldOffset(int FieldNo) const { return FOffsets.at(size_t(FieldNo - 1)); }
  uint8_t* StateBuffer();
  void CheckFault();
  void MasterChanged();

  std::vector<TColumn> FColumns;
  std::vector<TRow> FRows;
  std::vector<int> FOffsets;
  std::vector<uint8_t> FOldImage;
  int FRecordSize = 0;
  int FInfoOffset = 0;
  int FBufferSize = 0;
  int32_t FNextId = 1;
  int FPos = -1;
  bool FSourceOpen = false;
  int FBuffersAlive = 0;
  std::optional<int32_t> FFilterValue;
  TMasterDataLink FMasterLink;
};

}  // namespace zplat::testing
