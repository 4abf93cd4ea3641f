// TBlobHeader, the 512-byte header at the start of every BLOB file: format version and
// signature, the head of the free-block list and the number the next appended block gets.
// Encoded and decoded here byte by byte, little-endian; the file enciphers the image whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/crypto/md5.h"

namespace zeltim {

constexpr size_t BLOB_HEADER_IMAGE_SIZE = 512;

struct TBlobHeader {
  int32_t UpdateStamp = 0;  // raised by every header write
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature;
  int32_t NextFreeBlock = 0;    // head of the free-block list, 0 when empty
  int32_t NextEndingBlock = 0;  // number of the next block appended at the end
  bool IsDirty = false;         // in memory: differs from the file; stored as it is
};

// The image: every field at its offset, the reserved bytes zero.
void EncodeBlobHeader(const TBlobHeader& Header, std::span<uint8_t, BLOB_HEADER_IMAGE_SIZE> Image);
void DecodeBlobHeader(std::span<const uint8_t, BLOB_HEADER_IMAGE_SIZE> Image, TBlobHeader& Header);

}  // namespace zeltim
