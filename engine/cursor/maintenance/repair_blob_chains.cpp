// The check and repair of one BLOB value's chain of blocks, of the free blocks and of the
// signature counter, and the space the table's BLOB values and free blocks take in the BLOB
// file. A block belongs to one chain in a whole repair run, which bounds the work by the file
// and keeps two records from sharing blocks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_repair.h"
#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// A block of the table's cache, given back when the holder lets go.
class TBlockRef {
 public:
  explicit TBlockRef(TDataTable& Table) : FTable(Table) {}
  ~TBlockRef() { reset(); }
  TBlockRef(const TBlockRef&) = delete;
  TBlockRef& operator=(const TBlockRef&) = delete;

  // Fetches block Number in place of the one held; the table is held exclusively, so a
  // reported change is a damaged file.
  void Fetch(int32_t Number, TDataCursor& Cursor) {
    reset();
    if (!FTable.GetBlock(nullptr, Number, false, READ_AHEAD_NONE, FBlock) || FBlock == nullptr) {
      FBlock = nullptr;
      RaiseEngineError(ZELTIM_MEMOCORRUPT, {.DatabaseName = Cursor.ProperDataDirectoryName(),
                                            .TableName = Cursor.ProperTableName()});
    }
  }
  void reset() {
    if (FBlock != nullptr) FTable.PutBlock(FBlock);
    FBlock = nullptr;
  }
  void swap(TBlockRef& Other) { std::swap(FBlock, Other.FBlock); }
  TBlock* operator->() const { return FBlock; }
  TBlock& operator*() const { return *FBlock; }

 private:
  TDataTable& FTable;
  TBlock* FBlock = nullptr;
};

}  // namespace

bool TDataCursor::CheckBlobChain(bool VerifyOnly, int32_t& FirstBlock, bool FixBlobSignatures,
                                 int32_t RecordID, int32_t RecordNumber, int32_t Signature) {
  if (FirstBlock == 0) return true;
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  FBlockOffsetList.clear();
  bool sound = true;
  auto report = [&](const std::string& Text) {
    std::string line = Text + std::to_string(RecordNumber) + " (logical record ID of " +
                       std::to_string(RecordID) + ")";
    if (!VerifyOnly) line += ", error fixed";
    DoLog(line);
    sound = false;
  };

  // Outside a run the chain's own blocks are the only ones claimed.
  const int32_t blocks = FTableRepair != nullptr ? FTableRepair->BlocksInFile()
                                                 : std::max(FDataTable->PhysicalBlocksUsed(), 0);
  std::vector<bool> ownClaims;
  if (FTableRepair == nullptr) ownClaims.assign(static_cast<size_t>(blocks) + 1, false);
  auto claimed = [&](int32_t Number) {
    return FTableRepair != nullptr ? FTableRepair->BlockClaimed(Number)
                                   : static_cast<bool>(ownClaims[static_cast<size_t>(Number)]);
  };
  auto claim = [&](int32_t Number) {
    if (FTableRepair != nullptr) {
      FTableRepair->ClaimBlock(Number);
    } else {
      ownClaims[static_cast<size_t>(Number)] = true;
    }
  };

  // A first block outside the file, held by an earlier chain or carrying another value's
  // signature is no value of this record; it is claimed only once it proved to be this
  // record's, so that a damaged reference never takes a block from a sound record after it.
  if (FirstBlock < 1 || FirstBlock > blocks || claimed(FirstBlock)) {
    report("Invalid BLOB offset in BLOB file for physical record # ");
    if (!VerifyOnly) FirstBlock = 0;
    return false;
  }
  TBlockRef current(*FDataTable);
  current.Fetch(FirstBlock, *this);
  if (current->Signature() != Signature) {
    if (FixBlobSignatures) {
      current->SetSignature(Signature);
    } else {
      report("Invalid BLOB offset in BLOB file for physical record # ");
      if (!VerifyOnly) FirstBlock = 0;
      return false;
    }
  }
  claim(FirstBlock);

  const int64_t total = current->TotalLength();
  const int64_t payload = FDataTable->BlobBlockBufferSize();
  int64_t sum = 0;
  if (!VerifyOnly) current->SetPrevNumber(0);
  FBlockOffsetList.push_back(FirstBlock);

  // The whole chain as it is linked, also past the value's length and for an empty value: a
  // value that shrank keeps its blocks for growing again, and they are in use as much as
  // the blocks it reads.
  while (true) {
    if (sum < total) {
      const int64_t expected = std::min(payload, total - sum);
      if (current->Length() != expected) {
        report("Invalid block size in BLOB file for physical record # ");
        if (!VerifyOnly) current->SetLength(static_cast<uint16_t>(expected));
      }
    }
    const int32_t next = current->NextNumber();
    if (next == 0) break;
    if (next > blocks || next <= 0) {
      report("Invalid intra-block pointer in BLOB file for physical record # ");
      if (!VerifyOnly) current->SetNextNumber(0);
      break;
    }
    if (claimed(next)) {
      report("Recursive intra-block pointer in BLOB file for physical record # ");
      if (!VerifyOnly) current->SetNextNumber(0);
      break;
    }
    // Blocks are linked both ways: a block that names another block before it belongs to
    // another chain, which a damaged pointer must not take over.
    TBlockRef following(*FDataTable);
    following.Fetch(next, *this);
    if (following->PrevNumber() != current->Number()) {
      report("Invalid intra-block pointer in BLOB file for physical record # ");
      if (!VerifyOnly) current->SetNextNumber(0);
      break;
    }
    claim(next);
    FBlockOffsetList.push_back(next);
    if (sum < total) sum += current->Length();
    current.swap(following);
  }
  if (total > 0 && sum < total) sum += current->Length();
  if (sum != total) {
    report("BLOB size mismatch in BLOB file for physical record # ");
    if (!VerifyOnly) {
      current.Fetch(FirstBlock, *this);
      current->SetTotalLength(static_cast<int32_t>(sum));
    }
  }
  std::sort(FBlockOffsetList.begin(), FBlockOffsetList.end());
  return sound;
}

void TTableRepair::CheckFreeBlocks() {
  // Chains a failed record check left unwalked may hold blocks that look unclaimed.
  if (!FTable.HasBlobFields() || FBlocksInFile == 0 || FRecordCheckFailed) return;
  // The free list as far as it is sound: inside the file, on no chain, no block twice.
  std::vector<bool> listed(static_cast<size_t>(FBlocksInFile) + 1, false);
  bool listSound = true;
  TBlockRef block(FTable);
  for (int32_t next = FTable.BlobFile().Header().NextFreeBlock; next != 0;) {
    if (BlockClaimed(next) || listed[static_cast<size_t>(next)]) {
      listSound = false;
      break;
    }
    listed[static_cast<size_t>(next)] = true;
    block.Fetch(next, FCursor);
    NoteUnclaimedFirstBlock(*block);
    next = block->NextNumber();
  }
  int32_t lost = 0;
  for (int32_t number = 1; number <= FBlocksInFile; ++number) {
    if (BlockClaimed(number) || listed[static_cast<size_t>(number)]) continue;
    ++lost;
    block.Fetch(number, FCursor);
    NoteUnclaimedFirstBlock(*block);
  }
  if (!listSound) Log("Invalid free block list in BLOB file");
  if (lost > 0) {
    Log("BLOB blocks neither in use nor on the free block list in BLOB file: " +
        std::to_string(lost));
  }
  if (listSound && lost == 0) return;
  FResult = false;
  if (FVerifyOnly) return;
  // Every block no chain holds, lowest first.
  int32_t head = 0;
  for (int32_t number = FBlocksInFile; number >= 1; --number) {
    if (BlockClaimed(number)) continue;
    block.Fetch(number, FCursor);
    // A free block names no value: a reader holding a record that named it before must not
    // take it for that value (the counter is above its signature by now).
    block->SetSignature(0);
    block->SetPrevNumber(0);
    block->SetNextNumber(head);
    head = number;
  }
  FTable.SetNextFreeBlockNumber(head);
}

void TTableRepair::NoteUnclaimedFirstBlock(const TBlock& Block) {
  // The first block of a chain no record names: the new value of a commit killed before its
  // record (or the data header) reached the disk. The next signature handed out must pass it
  // too, so that no value is ever written under a signature a block already carries.
  if (Block.PrevNumber() == 0 && Block.TotalLength() > 0 && Block.Signature() > 0) {
    FMaxBlobSignature = std::max(FMaxBlobSignature, Block.Signature());
  }
}

void TTableRepair::CheckLastBlobSignature() {
  // A process killed in a commit may have written records whose values took new signatures
  // before the data header that counts them.
  const int32_t last = FTable.GetLastBlobSignature();
  if (last >= FMaxBlobSignature) return;
  Log("Invalid last BLOB signature of " + std::to_string(last) + ", below the signature " +
      std::to_string(FMaxBlobSignature) + " in use");
  if (!FVerifyOnly) FTable.SetLastBlobSignature(FMaxBlobSignature);
  FResult = false;
}

bool TTableRepair::BlockClaimed(int32_t Number) const {
  return Number < 1 || Number > FBlocksInFile || FClaimedBlocks[static_cast<size_t>(Number)];
}

void TTableRepair::ClaimBlock(int32_t Number) {
  if (Number >= 1 && Number <= FBlocksInFile) FClaimedBlocks[static_cast<size_t>(Number)] = true;
}

int64_t TDataCursor::GetBlobSpaceUsed() {
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  if (!FDataTable->HasBlobFields()) return 0;
  const int64_t blockSize = FDataTable->BlobBlockSize();
  const int64_t payload = FDataTable->BlobBlockBufferSize();
  const int32_t blocks = FDataTable->PhysicalBlocksUsed();
  const int32_t records = FDataTable->PhysicalRecordsUsed();
  if (payload <= 0) return 0;

  std::vector<const TFieldDefinition*> blobFields;
  for (uint16_t position = 1; position <= FDataTable->FieldCount(); ++position) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(position);
    if (field != nullptr && field->DataType == dtBlob) blobFields.push_back(field);
  }

  int64_t used = 0;
  TBlockRef block(*FDataTable);
  for (int32_t number = 1; number <= records; ++number) {
    TRecord* record = nullptr;
    if (!FDataTable->GetRecord(nullptr, number, false, READ_AHEAD_NONE, record)) {
      RaiseCursorError(ZELTIM_FILECORRUPT);
    }
    std::vector<int32_t> references;
    for (const TFieldDefinition* field : blobFields) {
      if (!FieldHasValue(record->Buffer(), *field)) continue;
      const int32_t reference = GetBlobReference(record->Buffer(), *field);
      if (reference > 0 && reference <= blocks) references.push_back(reference);
    }
    FDataTable->PutRecord(record);
    for (int32_t reference : references) {
      block.Fetch(reference, *this);
      const int64_t total = std::max(block->TotalLength(), 0);
      used += (total + payload - 1) / payload * blockSize;
    }
  }

  // The free list, followed no further than the file has blocks.
  int32_t next = FDataTable->BlobFile().Header().NextFreeBlock;
  for (int32_t steps = 0; next > 0 && next <= blocks && steps < blocks; ++steps) {
    used += blockSize;
    block.Fetch(next, *this);
    next = block->NextNumber();
  }
  return used;
}

}  // namespace zeltim
