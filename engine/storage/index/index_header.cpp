/*
 * Converts the index file header between its struct and a fixed 512-byte image. Both directions
 * share one table of byte offsets, so a new field needs an offset, a line in each function and a
 * smaller reserved tail. Multi-byte numbers go through the native value helpers, as several sit at
 * odd offsets. File access is left to the caller, who supplies the image.
 */
#include "engine/storage/index/index_header.h"

#include <algorithm>

#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr size_t UPDATE_STAMP_AT = 0;
constexpr size_t VERSION_NUM_AT = 8;  // 4 to 7 reserved
constexpr size_t FILE_SIGNATURE_AT = 9;
constexpr size_t NEXT_FREE_PAGE_AT = 25;
constexpr size_t NEXT_ENDING_PAGE_AT = 29;
constexpr size_t INDEX_COUNT_AT = 33;
constexpr size_t ROOT_PAGES_AT = 34;
constexpr size_t DATA_ROOT_PAGES_AT = 162;
constexpr size_t IS_DIRTY_AT = 290;
constexpr size_t RESERVED_AT = 291;  // 221 bytes to the end

static_assert(FILE_SIGNATURE_AT + 16 == NEXT_FREE_PAGE_AT);
static_assert(ROOT_PAGES_AT + 4 * INDEX_SLOT_COUNT == DATA_ROOT_PAGES_AT);
static_assert(DATA_ROOT_PAGES_AT + 4 * INDEX_SLOT_COUNT == IS_DIRTY_AT);
static_assert(RESERVED_AT + 221 == INDEX_HEADER_SIZE);

}  // namespace

void EncodeIndexHeader(const TIndexHeader& Header, std::span<uint8_t, INDEX_HEADER_SIZE> Image) {
  uint8_t* p = Image.data();
  // Clearing first keeps old buffer contents out of the reserved bytes, 4 to 7 and 291 to 511.
  std::fill(Image.begin(), Image.end(), uint8_t{0});
  PutNativeValue<int32_t>(p + UPDATE_STAMP_AT, Header.UpdateStamp);
  p[VERSION_NUM_AT] = Header.VersionNum;
  std::copy(Header.FileSignature.Bytes.begin(), Header.FileSignature.Bytes.end(),
            p + FILE_SIGNATURE_AT);
  PutNativeValue<int32_t>(p + NEXT_FREE_PAGE_AT, Header.NextFreePage);
  PutNativeValue<int32_t>(p + NEXT_ENDING_PAGE_AT, Header.NextEndingPage);
  p[INDEX_COUNT_AT] = Header.IndexCount;
  for (size_t k = 0; k < INDEX_SLOT_COUNT; ++k) {
    // Each array advances 4 bytes per slot: slot 3 has its root page at 34 + 12 = 46 and its data
    // root page at 162 + 12 = 174.
    PutNativeValue<int32_t>(p + ROOT_PAGES_AT + 4 * k, Header.RootPages[k]);
    PutNativeValue<int32_t>(p + DATA_ROOT_PAGES_AT + 4 * k, Header.DataRootPages[k]);
  }
  p[IS_DIRTY_AT] = Header.IsDirty ? 1 : 0;
}

void DecodeIndexHeader(std::span<const uint8_t, INDEX_HEADER_SIZE> Image, TIndexHeader& Header) {
  const uint8_t* p = Image.data();
  Header.UpdateStamp = GetNativeValue<int32_t>(p + UPDATE_STAMP_AT);
  Header.VersionNum = p[VERSION_NUM_AT];
  std::copy_n(p + FILE_SIGNATURE_AT, Header.FileSignature.Bytes.size(),
              Header.FileSignature.Bytes.begin());
  Header.NextFreePage = GetNativeValue<int32_t>(p + NEXT_FREE_PAGE_AT);
  Header.NextEndingPage = GetNativeValue<int32_t>(p + NEXT_ENDING_PAGE_AT);
  Header.IndexCount = p[INDEX_COUNT_AT];
  for (size_t k = 0; k < INDEX_SLOT_COUNT; ++k) {
    Header.RootPages[k] = GetNativeValue<int32_t>(p + ROOT_PAGES_AT + 4 * k);
    Header.DataRootPages[k] = GetNativeValue<int32_t>(p + DATA_ROOT_PAGES_AT + 4 * k);
  }
  // A header just decoded matches its image, so a flag stored as 1 must not make it look changed.
  Header.IsDirty = false;
}

}  // namespace zeltim
