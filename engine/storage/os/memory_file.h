// TMemoryFile, a file of the in-memory database: its whole content lives in 64 KB blocks
// that are zero-filled when added and never move, and its content outlives its handles until
// the registry drops it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/os/base_file.h"

namespace zeltim {

class TMemoryFile : public TBaseFile {
 public:
  static constexpr int64_t BLOCK_SIZE = 65536;

  explicit TMemoryFile(TOSErrorRecord* Owner);
  ~TMemoryFile() override;

  int32_t CreateNew() override;
  int32_t Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) override;
  // Besides what the base Write keeps, a write of 0 bytes that cuts the file zeroes the cut
  // bytes, so a later write past the end leaves zeros in the gap, as on disk.
  int32_t Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) override;
  bool Reserve(int64_t Size) override;

  // Adds zero-filled blocks until NewSize fits (rounded up to whole blocks); 0 or less
  // releases every block. A smaller size keeps the blocks.
  void ResizeFileBuffer(int64_t NewSize);
  // Bytes held by the blocks, always a multiple of BLOCK_SIZE.
  int64_t FileBufferSize() const { return FFileBufferSize; }

 private:
  void CopyFromBlocks(int64_t Position, uint8_t* Target, int64_t Count) const;
  void CopyToBlocks(int64_t Position, const uint8_t* Source, int64_t Count);
  void ZeroBlocks(int64_t Position, int64_t Count);

  std::vector<std::unique_ptr<uint8_t[]>> FFileBuffers;
  int64_t FFileBufferSize = 0;
};

}  // namespace zeltim
