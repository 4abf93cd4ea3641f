#include "engine/storage/blob/blob_chain.h"

#include <algorithm>
#include <unordered_set>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

namespace {

[[noreturn]] void RaiseChainError(TBlobFile& File, uint16_t Code) {
  RaiseEngineError(Code,
                   {.DatabaseName = File.ProperDataDirectoryName(), .TableName = File.TableName()});
}

// One block of the file held from the cache, released when the holder goes. A request that
// found the table changed holds none (Changed).
class THeldBlock {
 public:
  THeldBlock(TBlobFile& File, int32_t Number, TBufferCursor* Cursor, bool ReadAhead) : FFile(File) {
    // A number past the blocks in use would make the cache append a new block.
    if (Number < 1 || Number > File.IOBlocksUsed()) RaiseChainError(File, ZELTIM_MEMOCORRUPT);
    TBuffer* buffer = nullptr;
    File.GetBuffer(Cursor, 0, Number, ReadAhead, ReadAhead ? READ_AHEAD_FORWARD : READ_AHEAD_NONE,
                   buffer);
    FBlock = static_cast<TBlock*>(buffer);
  }
  // A block dropped with the cache meanwhile is only freed.
  ~THeldBlock() { FFile.PutBuffer(FBlock); }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;

  bool Changed() const { return FBlock == nullptr; }
  TBlock* operator->() const { return FBlock; }

 private:
  TBlobFile& FFile;
  TBlock* FBlock = nullptr;
};

// The payload bytes of the blocks the file has on disk (the header's count may claim more),
// or more when blocks appended in the cache are not written yet.
int64_t PayloadOnDisk(TBlobFile& File) {
  const int64_t blocks =
      std::max<int64_t>(0, File.GetSize() - File.HeaderSize()) / File.IOBlockSize();
  return std::min<int64_t>(blocks, File.IOBlocksUsed()) * File.BufferSize();
}

}  // namespace

bool WalkBlobChain(TBlobFile& File, int32_t FirstBlock, int32_t Signature,
                   std::vector<uint8_t>& Value, TBufferCursor* Cursor) {
  Value.clear();
  if (FirstBlock == 0) return true;

  int32_t total = 0;
  {
    THeldBlock first(File, FirstBlock, Cursor, false);
    if (first.Changed()) return false;
    if (first->Signature() != Signature) {
      // The value was written again since its record was read: the read lock makes the
      // record that is fetched next the current one.
      if (Cursor != nullptr) Cursor->TakeReadLock();
      return false;
    }
    total = first->TotalLength();
  }
  // The length comes from the file: a value longer than the payload of every block the file
  // has can never be read whole. Memory grows only with the blocks really read (the reserve
  // trusts no more than what the file holds on disk), so a hostile length cannot exhaust it.
  if (total < 0 || total > int64_t{File.IOBlocksUsed()} * File.BufferSize()) {
    RaiseChainError(File, ZELTIM_ENDOFBLOB);
  }
  // Filled apart, so that a chain that fails halfway leaves the caller no half value.
  std::vector<uint8_t> stored;
  stored.reserve(static_cast<size_t>(std::min<int64_t>(total, PayloadOnDisk(File))));

  const int32_t payload = File.BufferSize();
  std::unordered_set<int32_t> passed;
  int32_t number = FirstBlock;
  int32_t previous = 0;
  int32_t read = 0;
  while (read < total) {
    // Every block holds its own part of the value, so a chain never meets a block twice.
    if (!passed.insert(number).second) RaiseChainError(File, ZELTIM_MEMOCORRUPT);
    THeldBlock block(File, number, Cursor, read > 0);
    if (block.Changed()) return false;
    // A block that does not lead back to the one before it went to another value since the
    // record was read: the chain was freed once a later record replaced it.
    if (read > 0 && block->PrevNumber() != previous) {
      if (Cursor != nullptr) Cursor->TakeReadLock();
      return false;
    }
    previous = number;
    const auto wanted = static_cast<uint16_t>(std::min(payload, total - read));
    stored.resize(static_cast<size_t>(read) + wanted);
    if (block->GetBlockData(0, wanted, stored.data() + read) != wanted) break;
    read += wanted;
    number = block->NextNumber();
    if (number == 0) break;
  }
  if (read != total) RaiseChainError(File, ZELTIM_ENDOFBLOB);
  Value.swap(stored);
  return true;
}

}  // namespace zeltim
