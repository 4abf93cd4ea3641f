/*
 * Stores a file's bytes in a vector of equal blocks, while the base class keeps handles, positions
 * and size. Read and Write let the base grant a count and advance the position first, then copy
 * the bytes that end at the new position. Blocks must reach the file size before any copy, since
 * the copy loops index them unchecked.
 */
#include "engine/storage/os/memory_file.h"

#include <algorithm>
#include <cstring>

namespace zeltim {

TMemoryFile::TMemoryFile(TOSErrorRecord* Owner) : TBaseFile(Owner) {}

TMemoryFile::~TMemoryFile() { ResizeFileBuffer(0); }

void TMemoryFile::ResizeFileBuffer(int64_t NewSize) {
  std::lock_guard guard(FFileSection);
  if (NewSize <= 0) {
    while (!FFileBuffers.empty()) FFileBuffers.pop_back();
    FFileBufferSize = 0;
    return;
  }
  // Rounds up to whole blocks: a NewSize of 70000 becomes 131072, which is two blocks.
  const int64_t rounded = (NewSize + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
  if (rounded <= FFileBufferSize) return;
  FFileBuffers.reserve(static_cast<size_t>(rounded / BLOCK_SIZE));
  while (FFileBufferSize < rounded) {
    FFileBuffers.push_back(std::make_unique<uint8_t[]>(BLOCK_SIZE));  // zero-filled
    FFileBufferSize += BLOCK_SIZE;
  }
}

int32_t TMemoryFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  ResizeFileBuffer(0);
  return TBaseFile::CreateNew();
}

void TMemoryFile::CopyFromBlocks(int64_t Position, uint8_t* Target, int64_t Count) const {
  // Each pass stops at a block boundary: 10 bytes from position 65530 are copied as 6 from block 0
  // and 4 from the start of block 1.
  while (Count > 0) {
    const int64_t offset = Position % BLOCK_SIZE;
    const int64_t run = std::min(Count, BLOCK_SIZE - offset);
    std::memcpy(Target, FFileBuffers[Position / BLOCK_SIZE].get() + offset, run);
    Position += run;
    Target += run;
    Count -= run;
  }
}

void TMemoryFile::CopyToBlocks(int64_t Position, const uint8_t* Source, int64_t Count) {
  while (Count > 0) {
    const int64_t offset = Position % BLOCK_SIZE;
    const int64_t run = std::min(Count, BLOCK_SIZE - offset);
    std::memcpy(FFileBuffers[Position / BLOCK_SIZE].get() + offset, Source, run);
    Position += run;
    Source += run;
    Count -= run;
  }
}

void TMemoryFile::ZeroBlocks(int64_t Position, int64_t Count) {
  while (Count > 0) {
    const int64_t offset = Position % BLOCK_SIZE;
    const int64_t run = std::min(Count, BLOCK_SIZE - offset);
    std::memset(FFileBuffers[Position / BLOCK_SIZE].get() + offset, 0, run);
    Position += run;
    Count -= run;
  }
}

int32_t TMemoryFile::Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  const int32_t count = TBaseFile::Read(FileHandle, Buffer, NumBytes);
  if (count <= 0) return count;
  // The base has already moved the position past the bytes granted, so a move by 0 reports their
  // end and the copy starts count bytes earlier.
  const int64_t end = Seek(FileHandle, 0, 1);
  CopyFromBlocks(end - count, static_cast<uint8_t*>(Buffer), count);
  return count;
}

bool TMemoryFile::Reserve(int64_t Size) {
  std::lock_guard guard(FFileSection);
  // This also stops a Size of 0 or less, which ResizeFileBuffer would take as an order to release
  // every block.
  if (Size <= FFileSize) return true;
  // Room only: the size grows with the writes.
  ResizeFileBuffer(Size);
  return true;
}

int32_t TMemoryFile::Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  const int64_t sizeBefore = FFileSize;
  const int32_t count = TBaseFile::Write(FileHandle, Buffer, NumBytes);
  if (NumBytes == 0) {
    // Keep every byte past the end zero, so that a write beyond a gap reads back zeros.
    const int64_t held = std::min(sizeBefore, FFileBufferSize);
    // Cutting 100 bytes to 40 zeroes bytes 40 to 99. The blocks stay allocated, so the old content
    // would otherwise show up when the file grows again.
    if (FFileSize < held) ZeroBlocks(FFileSize, held - FFileSize);
    ResizeFileBuffer(FFileSize);
    return count;
  }
  if (count <= 0) return count;
  const int64_t end = Seek(FileHandle, 0, 1);
  // Blocks already cover the old size, so only a write ending past it can need more.
  if (end > sizeBefore) ResizeFileBuffer(end);
  CopyToBlocks(end - count, static_cast<const uint8_t*>(Buffer), count);
  return count;
}

}  // namespace zeltim
