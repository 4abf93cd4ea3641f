// TBlobFile, the BLOB file of a table: its 512-byte header (enciphered with the table) and
// the cache of its fixed-size blocks, which hold the chains of the table's BLOB values.
// The header check and repair and the free-block list head live here; the chains are the
// cursor's work.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/blob/blob_header.h"
#include "engine/storage/cache/buffered_file.h"
#include "engine/storage/records/repair_log.h"

namespace zeltim {

class TBlock;

// Block N lies at 512 + (N - 1) * BlobBlockSize; IOBlocksUsed is NextEndingBlock - 1. The
// block size comes from the table's data header and is checked on open (8961 when it is not
// one a table may have).
class TBlobFile : public TBufferedFile {
 public:
  TBlobFile(TBufferedFileOwner* Owner, int32_t BlobBlockSize)
      : TBufferedFile(Owner, TBufferedFileKind::Blob), FBlobBlockSize(BlobBlockSize) {}

  int32_t BlobBlockSize() const { return FBlobBlockSize; }
  // Takes effect with the next CreateFile or OpenFile.
  void SetBlobBlockSize(int32_t Value) { FBlobBlockSize = Value; }

  int32_t IOBlockSize() override { return FBlobBlockSize; }
  int32_t BufferSize() override { return FBlobBlockSize - static_cast<int32_t>(BLOCK_HEADER_SIZE); }
  int64_t HeaderSize() override { return BLOB_HEADER_SIZE; }
  int32_t HeaderImageSize() override { return BLOB_HEADER_IMAGE_SIZE; }
  // A damaged header's count below 1 means no blocks, never a negative count or an overflow.
  int32_t IOBlocksUsed() override { return std::max(FHeader.NextEndingBlock, 1) - 1; }
  int32_t LastUpdateStamp() override { return FHeader.UpdateStamp; }

  // A new file: zero header, version 6, the engine's signature, no blocks; dirty. Raises
  // 9498 for a block size a table may not have.
  void CreateFile() override;
  // Reads the header and refuses a foreign version (12035 for an older format, else 12036)
  // or signature (12036), then sets up the cache. A failed open closes again.
  void OpenFile() override;
  // Off while a table is opened for repair: OpenFile then takes any version and signature,
  // which the repair of the header reports and stamps again, and a file shorter than its
  // header, read as if the missing bytes were zeros.
  void SetFormatChecked(bool Value) { FFormatChecked = Value; }

  // The header on disk: 512 bytes at offset 0, enciphered whole for an encrypted table.
  void ReadHeader() override;
  // Writes the header when forced or dirty, one stamp higher; true when it wrote.
  bool WriteHeader(bool ForceHeader) override;
  void UpdateHeaderStamp() override;
  // Cuts the file back to its header and empties it: no blocks, no free list.
  void ClearHeader() override;
  // Raises 8961 when the free-list head lies outside the file.
  void CheckHeader() override;
  // Verifies, or mends in memory and on disk, the block alignment of the file, the block
  // count and the free-list head; each finding goes to the cursor's log. True when nothing
  // was wrong.
  bool RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) override;
  bool RepairHeaderWithLog(const TRepairLog& Log, bool VerifyOnly);
  // Re-reads the header; true when another writer changed its stamp.
  bool CheckForChanges() override;

  const TBlobHeader& Header() const { return FHeader; }
  void GetHeader(TBlobHeader& Header) const { Header = FHeader; }
  // The free-list head, or the next block at the end when the list is empty.
  int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(int32_t Value);
  // 0, or a block the file has.
  bool ValidFreeBlock(int32_t BlockNumber);

  // ---- Chains that changed values left (blob_retired_chains.cpp) ----
  // A chain whose value was written anew stays off the free list while a record on disk may
  // still name it: a process killed before the new record is written must find the old value
  // whole, and no later change may write into its blocks meanwhile. The table puts the retired
  // chains on the free list once the data file is written (FreeRetiredChains), inside its
  // flush; a journal or flush undo that rolls back takes back what it saw retired or freed.
  struct TRetiredChain {
    int32_t First;
    int32_t Last;
  };
  void RetireChains(const std::vector<TRetiredChain>& Chains);
  bool HasRetiredChains() const { return !FRetired.empty(); }
  // Each retired chain joins the free list whole, in memory: its last block leads on to the
  // rest of the list, and its first block loses its signature, so that a record read before
  // the chain was replaced no longer names it as its value.
  void FreeRetiredChains();
  // The table's buffers were dropped: the changes that retired the chains are gone too.
  void ForgetRetiredChains() noexcept;

 protected:
  std::unique_ptr<TBuffer> CreateBuffer() override;
  // The header, and with it the retired chains and the links FreeRetiredChains changed.
  void SaveHeaderState(THeaderSlot Slot) override;
  void RestoreHeaderState(THeaderSlot Slot) override;
  void IncNextEndingNumber() override;

 private:
  // Raises 8961 unless the block size is one a table may have.
  void CheckBlockSize() const;

  TBlobHeader FHeader;
  bool FFormatChecked = true;
  // The header as the open journal and the open flush undo found it.
  std::array<TBlobHeader, HEADER_SLOT_COUNT> FSavedHeaders;
  int32_t FBlobBlockSize;

  // Puts back the first blocks' signatures and the last blocks' links FreeRetiredChains
  // changed since the flush undo opened.
  void RelinkFreedChains() noexcept;
  // Block Number from the cache, held until PutBuffer; 8963 for one outside the file.
  TBlock& HeldBlock(int32_t Number);

  std::vector<TRetiredChain> FRetired;
  // How many chains were retired when the journal opened; the list when the flush undo opened.
  size_t FJournalRetired = 0;
  std::vector<TRetiredChain> FFlushRetired;
  // Each chain FreeRetiredChains freed: its first block with the signature it had, its last
  // block with the link it had.
  struct TFreedLink {
    int32_t First;
    int32_t Signature;
    int32_t Last;
    int32_t Next;
  };
  std::vector<TFreedLink> FFreedLinks;
};

}  // namespace zeltim
