// The BLOB file of the older table formats: its 512-byte header and its blocks, whose
// previous and next pointers were byte offsets into the file before version 5. After the two
// pointers an old block is taken to hold what a current block holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zeltim {

constexpr size_t OLD_BLOB_HEADER_SIZE = 512;
// Before this version block pointers are byte offsets.
constexpr uint8_t FIRST_BLOCK_NUMBER_VERSION = 5;

struct TOldBlobHeader {
  int32_t UpdateStamp = 0;
  // As stored: byte offsets before version 5, block numbers from it.
  int32_t NextFreeBlock = 0;
  int32_t NextEndingBlock = 0;
};

void DecodeOldBlobHeader(std::span<const uint8_t, OLD_BLOB_HEADER_SIZE> Image,
                         TOldBlobHeader& Header);

// A stored block pointer of Version as a block number (see OldBlobOffsetToBlock).
int32_t OldBlockPointerToNumber(int32_t Pointer, uint8_t Version, int32_t OldBlockSize);

// Old block Old (OldBlockSize bytes, unscrambled) as a current block of NewBlockSize bytes
// (at least OldBlockSize): pointers converted, the rest copied, zeros after it.
void ConvertOldBlobBlock(const uint8_t* Old, int32_t OldBlockSize, uint8_t Version, uint8_t* New,
                         int32_t NewBlockSize);

}  // namespace zeltim
