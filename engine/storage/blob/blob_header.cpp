/*
 * Both directions between the header in memory and its disk image go through one set of offsets,
 * so a moved field moves for writing and reading alike; values pass unchecked, and TBlobFile
 * judges them.
 */
#include "engine/storage/blob/blob_header.h"

#include <algorithm>

#include "engine/storage/records/data_header.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr size_t UPDATE_STAMP_AT = 0;
constexpr size_t VERSION_NUM_AT = 8;  // 4 to 7 reserved
constexpr size_t FILE_SIGNATURE_AT = 9;
// The 16 digest bytes fill 9 to 24, which leaves both block numbers at odd offsets, off int32_t
// alignment.
constexpr size_t NEXT_FREE_BLOCK_AT = 25;
constexpr size_t NEXT_ENDING_BLOCK_AT = 29;
constexpr size_t IS_DIRTY_AT = 33;
constexpr size_t RESERVED_AT = 34;  // 478 bytes to the end

static_assert(FILE_SIGNATURE_AT + sizeof(TMD5Digest) == NEXT_FREE_BLOCK_AT);
static_assert(RESERVED_AT + 478 == BLOB_HEADER_IMAGE_SIZE);

}  // namespace

void EncodeBlobHeader(const TBlobHeader& Header, std::span<uint8_t, BLOB_HEADER_IMAGE_SIZE> Image) {
  uint8_t* p = Image.data();
  // Clears bytes 4 to 7 and 34 to 511, which no line below sets.
  std::fill(Image.begin(), Image.end(), uint8_t{0});
  PutNativeValue<int32_t>(p + UPDATE_STAMP_AT, Header.UpdateStamp);
  p[VERSION_NUM_AT] = Header.VersionNum;
  std::copy(Header.FileSignature.Bytes.begin(), Header.FileSignature.Bytes.end(),
            p + FILE_SIGNATURE_AT);
  PutNativeValue<int32_t>(p + NEXT_FREE_BLOCK_AT, Header.NextFreeBlock);
  PutNativeValue<int32_t>(p + NEXT_ENDING_BLOCK_AT, Header.NextEndingBlock);
  // WriteHeader encodes before it resets the flag, so a dirty header is stored with 1 here.
  p[IS_DIRTY_AT] = Header.IsDirty ? 1 : 0;
}

void DecodeBlobHeader(std::span<const uint8_t, BLOB_HEADER_IMAGE_SIZE> Image, TBlobHeader& Header) {
  const uint8_t* p = Image.data();
  Header.UpdateStamp = GetNativeValue<int32_t>(p + UPDATE_STAMP_AT);
  Header.VersionNum = p[VERSION_NUM_AT];
  std::copy_n(p + FILE_SIGNATURE_AT, Header.FileSignature.Bytes.size(),
              Header.FileSignature.Bytes.begin());
  Header.NextFreeBlock = GetNativeValue<int32_t>(p + NEXT_FREE_BLOCK_AT);
  // An image of zeros gives 0, which IOBlocksUsed takes as no blocks.
  Header.NextEndingBlock = GetNativeValue<int32_t>(p + NEXT_ENDING_BLOCK_AT);
  Header.IsDirty = p[IS_DIRTY_AT] != 0;
}

}  // namespace zeltim
