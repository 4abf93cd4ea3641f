// Writing changed values back into their chains of blocks, all or nothing: TBlobWrite holds
// every block a record's write touches and puts them back when the write fails.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

// The blocks changed by one WriteDirtyBlobs, each saved before its first change and held
// until the write ends, so that the cache can neither write nor drop a half-made chain to
// make room; the free-list head; the blocks appended at the end; and each value's first
// block and changed flag. Unless committed, the end puts all of it back, and the appended
// blocks, which nothing refers to, join the free list.
//
// Every block is taken once: a chain that comes back to a block this write has already
// written (within one value or across two) raises 8963, as does a stored block number
// outside the file's blocks in use or a free list that leaves the file.
class TBlobWrite {
 public:
  TBlobWrite(TBlobCursor& Cursor, TBlobFile& File)
      : FCursor(Cursor), FFile(File), FFreeHead(File.Header().NextFreeBlock) {}
  ~TBlobWrite();
  TBlobWrite(const TBlobWrite&) = delete;
  TBlobWrite& operator=(const TBlobWrite&) = delete;

  // Block Number of an old chain, as it is.
  TBlock& Take(int32_t Number, bool ReadAhead) {
    if (Number < 1 || Number > FFile.IOBlocksUsed()) RaiseCorrupt();
    TBlock* block = Fetch(Number, ReadAhead);
    auto image = std::make_unique<TBlock>(&FFile);
    image->Copy(*block);
    FSaved.emplace(Number, TSaved{block, std::move(image)});
    return *block;
  }

  // The head of the free list, or a new block at the end of the file; header and payload
  // zero.
  TBlock& Allocate() {
    const int32_t head = FFile.Header().NextFreeBlock;
    TBlock* block = nullptr;
    if (head == 0) {
      block = Fetch(FFile.IOBlocksUsed() + 1, false);
      FAppended.push_back(block);
    } else {
      block = &Take(head, false);
      const int32_t next = block->NextNumber();
      if (next < 0 || next > FFile.IOBlocksUsed()) RaiseCorrupt();
      FFile.SetNextFreeBlockNumber(next);
    }
    Clear(*block);
    return *block;
  }

  // The chain that starts at First (taken already) was replaced by a new one. It stays as it
  // is: a record on disk names it until the table writes the record that names the new one.
  void Replaced(int32_t First) { FReplaced.push_back(First); }

  // Finds the last block of each replaced chain, which the table links on to the free list
  // once the records are written. A chain that comes back to a block taken before raises 8963.
  void RetireReplacedChains() {
    FRetiring.reserve(FReplaced.size());
    for (const int32_t first : FReplaced) {
      const auto taken = FTaken.find(first);
      if (taken == FTaken.end()) RaiseCorrupt();
      TBlock* last = taken->second;
      while (last->NextNumber() != 0) last = &Take(last->NextNumber(), true);
      FRetiring.push_back({first, last->Number()});
    }
  }

  // Keeps what the value's write changes of it.
  void Remember(TBlobBuffer& Value) {
    FValues.push_back({&Value, Value.BlockNumber(), Value.IsDirty()});
  }

  void Commit() {
    FFile.RetireChains(FRetiring);
    FCommitted = true;
  }

  [[noreturn]] void RaiseCorrupt() const {
    RaiseEngineError(ZELTIM_MEMOCORRUPT, {.DatabaseName = FCursor.ProperDataDirectoryName(),
                                          .TableName = FCursor.ProperTableName()});
  }

 private:
  struct TSaved {
    TBlock* Block;
    std::unique_ptr<TBlock> Image;
  };
  struct TValueState {
    TBlobBuffer* Value;
    int32_t BlockNumber;
    bool IsDirty;
  };

  TBlock* Fetch(int32_t Number, bool ReadAhead) {
    if (FTaken.contains(Number)) RaiseCorrupt();
    TBuffer* buffer = nullptr;
    // The write runs under the table's write lock: no other writer can have changed it.
    if (!FFile.GetBuffer(&FCursor, 0, Number, ReadAhead,
                         ReadAhead ? READ_AHEAD_FORWARD : READ_AHEAD_NONE, buffer)) {
      RaiseCorrupt();
    }
    FTaken.emplace(Number, static_cast<TBlock*>(buffer));
    return static_cast<TBlock*>(buffer);
  }

  // Zero header and payload, dirty; a block queued for writing stays queued.
  static void Clear(TBlock& Block) {
    const bool queued = Block.WriteFlag();
    Block.Initialize(0);
    Block.SetWriteFlag(queued);
    Block.SetIsDirty(true);
  }

  // Only the payload bytes a saved block used come back; those beyond its Length are no
  // part of any value.
  void Undo() noexcept {
    for (auto& [number, saved] : FSaved) {
      saved.Block->Copy(*saved.Image);
      saved.Block->SetIsDirty(true);
    }
    FFile.SetNextFreeBlockNumber(FFreeHead);
    for (TBlock* block : FAppended) {
      Clear(*block);
      block->SetNextNumber(FFile.Header().NextFreeBlock);
      FFile.SetNextFreeBlockNumber(block->Number());
    }
    for (const TValueState& state : FValues) {
      state.Value->SetBlockNumber(state.BlockNumber);
      state.Value->SetIsDirty(state.IsDirty);
    }
  }

  TBlobCursor& FCursor;
  TBlobFile& FFile;
  int32_t FFreeHead;
  std::map<int32_t, TBlock*> FTaken;
  std::map<int32_t, TSaved> FSaved;
  std::vector<TBlock*> FAppended;
  std::vector<TValueState> FValues;
  std::vector<int32_t> FReplaced;
  std::vector<TBlobFile::TRetiredChain> FRetiring;
  bool FCommitted = false;
};

TBlobWrite::~TBlobWrite() {
  if (!FCommitted) Undo();
  for (auto& [number, block] : FTaken) {
    try {
      FFile.PutBuffer(block);
    } catch (...) {
      // Queuing a dirty block needs memory; a block left off the queue is written with the
      // next flush of the whole cache at the latest.
    }
  }
}

bool TBlobValues::WriteDirtyBlobs(const uint8_t* RecordBuffer, bool UsePhysicalFields) {
  std::vector<TBlobBuffer*> values;
  ForEachBlobField(UsePhysicalFields, [&](uint16_t, TFieldDefinition& Field) {
    TBlobBuffer* value = OpenValueIn(RecordBuffer, Field);
    if (value != nullptr && value->IsDirty() && value->OpenMode() != BLOB_OPEN_COPY) {
      values.push_back(value);
    }
  });
  if (values.empty()) return false;
  std::sort(values.begin(), values.end(),
            [](const TBlobBuffer* A, const TBlobBuffer* B) { return A->Handle() < B->Handle(); });
  values.erase(std::unique(values.begin(), values.end()), values.end());

  // Changed values of two records are never written together, and none is written while a
  // changed value of another record is open in the cursor: that one is the other record's
  // unposted edit, which the write would either put into the other record's chain or leave
  // to be lost when the record's change frees the cursor's values. Values of no record yet
  // (an append that did not go through, kept for the caller to post again) have no chain to
  // be written into and stand in no one's way.
  const int32_t recordNumber = values.front()->RecordNumber();
  THandleObjects& registry = FCursor.BlobBuffers();
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (registry.NextObject(handle, object)) {
    const auto* open = static_cast<const TBlobBuffer*>(object);
    if (open->IsDirty() && open->OpenMode() != BLOB_OPEN_COPY && open->RecordNumber() != 0 &&
        open->RecordNumber() != recordNumber) {
      RaiseError(ZELTIM_MEMOCORRUPT);
    }
  }

  TBlobWrite write(FCursor, FCursor.BlobFile());
  for (TBlobBuffer* value : values) {
    write.Remember(*value);
    if (value->Size() <= 0) {
      EmptyBlobChain(*value, write);
    } else {
      WriteBlobChain(*value, write);
    }
  }
  write.RetireReplacedChains();
  write.Commit();
  return true;
}

void TBlobValues::WriteBlobChain(TBlobBuffer& Value, TBlobWrite& Write) {
  // The stored form is made apart: the open value stays as the user wrote it.
  std::vector<uint8_t> compressed;
  const std::span<const uint8_t> stored = Value.CompressBuffer(compressed);
  const auto size = static_cast<int32_t>(stored.size());

  // Every value goes to new blocks, never over the chain a record on disk names: a write cut
  // short, by a failure or a kill, then leaves the stored value whole. The old chain joins the
  // free list once the record that names the new one is written.
  if (Value.BlockNumber() != 0) {
    Write.Take(Value.BlockNumber(), false);
    Write.Replaced(Value.BlockNumber());
  }
  TBlock* block = &Write.Allocate();
  Value.SetBlockNumber(block->Number());
  block->SetSignature(Value.Signature());
  block->SetTotalLength(size);

  const int32_t payload = FCursor.BlobFile().BufferSize();
  int32_t written = 0;
  while (true) {
    const auto n = static_cast<uint16_t>(std::min(payload, size - written));
    if (block->PutBlockData(0, n, stored.data() + written) != n) break;
    written += n;
    if (written >= size) break;
    TBlock* following = &Write.Allocate();
    block->SetNextNumber(following->Number());
    following->SetPrevNumber(block->Number());
    following->SetSignature(0);
    following->SetTotalLength(0);
    block = following;
  }
  if (written != size) RaiseError(ZELTIM_ENDOFBLOB, Value.FieldDefinition());
  Value.SetIsDirty(false);
}

void TBlobValues::EmptyBlobChain(TBlobBuffer& Value, TBlobWrite& Write) {
  // An empty value needs no blocks; its old chain is retired as a replaced one is. The value
  // stays changed.
  if (Value.BlockNumber() == 0) return;
  Write.Take(Value.BlockNumber(), false);
  Write.Replaced(Value.BlockNumber());
  Value.SetBlockNumber(0);
}

}  // namespace zeltim
