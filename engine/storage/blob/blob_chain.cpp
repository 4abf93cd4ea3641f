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

// One block of the file held from the cache, released when the holder goes.
class THeldBlock {
 public:
  THeldBlock(TBlobFile& File, int32_t Number) : FFile(File) {
    // A number past the blocks in use would make the cache append a new block.
    if (Number < 1 || Number > File.IOBlocksUsed()) RaiseChainError(File, ZELTIM_MEMOCORRUPT);
    TBuffer* buffer = nullptr;
    File.GetBuffer(nullptr, 0, Number, false, READ_AHEAD_NONE, buffer);
    FBlock = static_cast<TBlock*>(buffer);
  }
  ~THeldBlock() { FFile.PutBuffer(FBlock); }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;

  TBlock* operator->() const { return FBlock; }

 private:
  TBlobFile& FFile;
  TBlock* FBlock = nullptr;
};

// The payload bytes of the blocks the file really has: the header's count may claim more.
int64_t PayloadHeld(TBlobFile& File) {
  const int64_t blocks =
      std::max<int64_t>(0, File.GetSize() - File.HeaderSize()) / File.IOBlockSize();
  return std::min<int64_t>(blocks, File.IOBlocksUsed()) * File.BufferSize();
}

}  // namespace

bool WalkBlobChain(TBlobFile& File, int32_t FirstBlock, int32_t Signature,
                   std::vector<uint8_t>& Value) {
  Value.clear();
  if (FirstBlock == 0) return true;

  int32_t total = 0;
  {
    THeldBlock first(File, FirstBlock);
    if (first->Signature() != Signature) return false;
    total = first->TotalLength();
  }
  // The length comes from the file; a value longer than all the payload the file holds can
  // never be read whole, so it is refused before any memory is sized by it.
  if (total < 0 || total > PayloadHeld(File)) RaiseChainError(File, ZELTIM_ENDOFBLOB);
  // Filled apart, so that a chain that fails halfway leaves the caller no half value.
  std::vector<uint8_t> stored(static_cast<size_t>(total));

  const int32_t payload = File.BufferSize();
  std::unordered_set<int32_t> passed;
  int32_t number = FirstBlock;
  int32_t read = 0;
  while (read < total) {
    // Every block holds its own part of the value, so a chain never meets a block twice.
    if (!passed.insert(number).second) RaiseChainError(File, ZELTIM_MEMOCORRUPT);
    THeldBlock block(File, number);
    const auto wanted = static_cast<uint16_t>(std::min(payload, total - read));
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
