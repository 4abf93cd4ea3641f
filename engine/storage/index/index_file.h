// TIndexFile, the index file of a table: a 512-byte header, the 32 index definitions and the
// B-tree pages of every index, cached as TPage buffers. It owns the header and definitions in
// memory, checks and repairs them, adds and removes indexes, and keeps the root page of each
// slot and the head of the free-page list.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/storage/cache/buffered_file.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"

namespace zeltim {

class TBufferedFileOwner;
class TIndexTableLayout;

// Slots: 0 the primary index (the automatic one on the record ID when the table has none),
// 1 to IndexCount the secondary indexes without gaps, 31 the full-text index. Page N lies at
// 25088 + (N - 1) * IndexPageSize; page numbers start at 1 and 0 means none. When the table
// is encrypted, the header and the definition area are enciphered on disk as the pages are.
//
// Nothing reaches the file until the table flushes: the changes set IsDirty (header) or the
// definitions' dirty flag, and WriteHeader and WriteIndexDefinitions write them.
class TIndexFile : public TBufferedFile {
 public:
  // Receives each line of a header repair.
  using TRepairLog = std::function<void(const std::string& LogMessage)>;

  TIndexFile(TBufferedFileOwner* Owner, const TIndexTableLayout* Layout);
  ~TIndexFile() override;

  const TIndexTableLayout* Layout() const { return FLayout; }

  // Reads and checks the header and the definitions: 12035 for an older format, 12036 for a
  // foreign file, 8961 for counts or key sizes no index can have.
  void OpenFile() override;
  // Off while a table is opened for repair: OpenFile then takes any version and signature,
  // which the repair of the header reports and stamps again.
  void SetFormatChecked(bool Value) { FFormatChecked = Value; }
  // Clears the definitions, then closes.
  void CloseFile() override;
  // A new file's header (no pages, no indexes) in memory, to be written by the creator.
  void CreateFile() override;
  // Cuts the file back to its header and forgets every page; the definitions stay.
  void ClearHeader() override;

  int32_t IOBlockSize() override;
  int32_t BufferSize() override;
  int64_t HeaderSize() override { return INDEX_PAGES_START; }
  int32_t HeaderImageSize() override { return INDEX_HEADER_SIZE; }
  // A damaged header's count below 1 means no pages, never a negative count or an overflow.
  int32_t IOBlocksUsed() override { return std::max(FHeader.NextEndingPage, 1) - 1; }
  int32_t LastUpdateStamp() override { return FHeader.UpdateStamp; }

  void ReadHeader() override;
  // Writes the header when ForceHeader or when it changed, raising its stamp; true when it
  // wrote.
  bool WriteHeader(bool ForceHeader) override;
  // Raises the stamp in memory only, for a transaction that defers its writes.
  void UpdateHeaderStamp() override;
  // Raises 8961 at the first inconsistency of the header and the definitions in use.
  void CheckHeader() override;
  // Reports each inconsistency through the cursor's log and, unless VerifyOnly, mends it
  // (see the overload); true when nothing was found.
  bool RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) override;
  bool RepairHeader(const TRepairLog& Log, bool VerifyOnly);
  // What a process killed between the writes of a change can leave in a file whose header and
  // definitions are sound: bytes past the last page the header counts, and a definition in a
  // slot above IndexCount (1 to 30), which is written as zeros. Reported through Log and,
  // unless VerifyOnly, mended: the file cut after its last page, the slot cleared when the
  // definitions are written next. True when there is none.
  bool RepairLeftovers(const TRepairLog& Log, bool VerifyOnly);
  // Re-reads the header; true when another process changed it.
  bool CheckForChanges() override;
  TIndexHeader GetHeader() const { return FHeader; }
  bool HeaderIsDirty() const { return FHeader.IsDirty; }
  uint8_t VersionNum() const { return FHeader.VersionNum; }

  // The definition area: slots 0 to IndexCount and 31 are read and written, the others are
  // zeros.
  void ReadIndexDefinitions();
  bool WriteIndexDefinitions(bool Force);
  bool IndexesAreDirty() const { return FIndexesAreDirty; }

  // Header arrays; a setter marks the header dirty only when the value changes. Slots above
  // 31 read 0 and are not stored.
  int32_t GetRootPageNumber(uint8_t IndexPos) const;
  void SetRootPageNumber(uint8_t IndexPos, int32_t Value);
  int32_t GetDataRootPageNumber(uint8_t IndexPos) const;
  void SetDataRootPageNumber(uint8_t IndexPos, int32_t Value);
  // The head of the free list, or the page appended next when the list is empty.
  int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(int32_t Value);
  uint8_t IndexCount() const { return FHeader.IndexCount; }
  void SetIndexCount(uint8_t Value);
  bool AutoPrimaryIndex() const { return IsAutoPrimaryIndex(FIndexDefinitions[0]); }
  // Whether p can name a page: 0 in a file without pages, else 0 to IOBlocksUsed.
  bool ValidPageNumber(int32_t PageNumber);

  // The slot's definition itself (no copy); nullptr above slot 31.
  TIndexDefinition* GetIndexDefinition(uint8_t IndexPos);
  // Takes over the whole definition (the name cut to 60) with an empty index.
  void SetIndexDefinition(uint8_t IndexPos, const TIndexDefinition* Buffer);
  // Takes over only the name and the key fields with their directions; the index stays.
  void UpdateIndexDefinition(uint8_t IndexPos, const TIndexDefinition* Buffer);
  // Validate the new definition and raise before anything changes.
  void AddPrimaryIndex(const TIndexDefinition* NewIndexDefinition);
  void AddSecondaryIndex(const TIndexDefinition* NewIndexDefinition);
  // Forgets the index of a slot; its pages must already be on the free list. With
  // AdjustIndexDefinitions a secondary slot is removed and the later ones move down.
  void DeleteIndex(uint8_t IndexPos, bool AdjustIndexDefinitions);
  // Whether a slot 0 to IndexCount has the name, ignoring case.
  bool IndexExists(const std::string& NewName) const;

  // Raises 8965 for the table: a page of the file is corrupt.
  [[noreturn]] void RaisePageError() const;

 protected:
  [[noreturn]] void RaiseBufferError() override;
  std::unique_ptr<TBuffer> CreateBuffer() override;
  void SaveHeaderState(THeaderSlot Slot) override {
    FSavedHeaders[HeaderSlotIndex(Slot)] = FHeader;
    if (Slot == THeaderSlot::Flush) FSavedIndexesAreDirty = FIndexesAreDirty;
  }
  void RestoreHeaderState(THeaderSlot Slot) override {
    FHeader = FSavedHeaders[HeaderSlotIndex(Slot)];
    if (Slot == THeaderSlot::Flush) FIndexesAreDirty = FSavedIndexesAreDirty;
  }
  void IncNextEndingNumber() override;

 private:
  [[noreturn]] void RaiseIndexError(uint16_t Code, const std::string& IndexName = {}) const;
  // The checks shared by CheckHeader and RepairHeader; see index_file_check.cpp.
  bool CheckDefinitions(const TRepairLog* Log, bool Raise, bool VerifyOnly);
  // Rejects definitions whose counts or key sizes would address memory out of bounds; a file
  // opened for repair keeps them for the header repair to mend.
  void CheckDefinitionLimits();
  void ClearDefinitions();
  void SetDirty() { FHeader.IsDirty = true; }

  const TIndexTableLayout* FLayout;
  TIndexHeader FHeader;
  bool FFormatChecked = true;
  // In a file opened for repair whose header holds a secondary index count above the largest:
  // the count held there, and the count its definitions show, which is the one in use.
  std::optional<uint8_t> FDamagedIndexCount;
  std::optional<uint8_t> FRecoveredIndexCount;
  // The slots above IndexCount (1 to 30) whose definition bytes were not all zeros when the
  // definitions were read, as bits.
  uint32_t FLeftoverSlots = 0;
  // The header as the open journal and the open flush undo found it, and whether the
  // definitions were still to be written then.
  std::array<TIndexHeader, HEADER_SLOT_COUNT> FSavedHeaders;
  bool FSavedIndexesAreDirty = false;
  bool FIndexesAreDirty = false;
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> FIndexDefinitions;
};

}  // namespace zeltim
