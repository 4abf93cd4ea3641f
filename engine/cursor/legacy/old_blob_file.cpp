/*
 * Reads the header of an old table's BLOB file from its image and rewrites old blocks in the
 * current block size. A block's two chain pointers go through OldBlockPointerToNumber as part of
 * the conversion. The header decoder leaves its pointers as stored, so they need the same call
 * before they serve as block numbers.
 */
#include "engine/cursor/legacy/old_blob_file.h"

#include <cstring>

#include "engine/cursor/legacy/old_formats.h"
#include "engine/cursor/legacy/old_record.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr size_t NEXT_FREE_BLOCK_AT = 9;
constexpr size_t NEXT_ENDING_BLOCK_AT = 13;
constexpr size_t PREV_POINTER_AT = 0;
constexpr size_t NEXT_POINTER_AT = 4;

}  // namespace

void DecodeOldBlobHeader(std::span<const uint8_t, OLD_BLOB_HEADER_SIZE> Image,
                         TOldBlobHeader& Header) {
  Header.UpdateStamp = GetNativeValue<int32_t>(Image.data() + UPDATE_STAMP_AT);
  Header.NextFreeBlock = GetNativeValue<int32_t>(Image.data() + NEXT_FREE_BLOCK_AT);
  Header.NextEndingBlock = GetNativeValue<int32_t>(Image.data() + NEXT_ENDING_BLOCK_AT);
}

int32_t OldBlockPointerToNumber(int32_t Pointer, uint8_t Version, int32_t OldBlockSize) {
  if (Version >= FIRST_BLOCK_NUMBER_VERSION) return Pointer;
  return OldBlobOffsetToBlock(Pointer, OldBlockSize);
}

void ConvertOldBlobBlock(const uint8_t* Old, int32_t OldBlockSize, uint8_t Version, uint8_t* New,
                         int32_t NewBlockSize) {
  std::memcpy(New, Old, static_cast<size_t>(OldBlockSize));
  // Growing a block from 512 to 1024 bytes clears bytes 512 to 1023; a NewBlockSize below
  // OldBlockSize would wrap to a huge length here.
  std::memset(New + OldBlockSize, 0, static_cast<size_t>(NewBlockSize - OldBlockSize));
  // The copy brought the pointers over as stored, so both are overwritten: version 4 offsets are
  // translated, version 5 numbers pass unchanged.
  for (size_t at : {PREV_POINTER_AT, NEXT_POINTER_AT}) {
    PutNativeValue<int32_t>(New + at, OldBlockPointerToNumber(GetNativeValue<int32_t>(Old + at),
                                                              Version, OldBlockSize));
  }
}

}  // namespace zeltim
