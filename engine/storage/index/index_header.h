// TIndexHeader, the 512-byte header at the start of every index file: format version and
// signature, the free-page list, the page counter, the number of secondary indexes and the
// root page of each of the 32 index slots. Read and written through the codec here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/crypto/md5.h"
#include "engine/storage/index/index_definition.h"

namespace zeltim {

constexpr size_t INDEX_HEADER_SIZE = 512;
constexpr size_t INDEX_SLOT_COUNT = 32;
// The definition area after the header: slot k at INDEX_HEADER_SIZE + 768 * k.
constexpr size_t INDEX_DEFINITIONS_SIZE = INDEX_SLOT_COUNT * INDEX_DEFINITION_SIZE;
// Bytes before page 1.
constexpr int64_t INDEX_PAGES_START = INDEX_HEADER_SIZE + INDEX_DEFINITIONS_SIZE;
static_assert(INDEX_PAGES_START == 25088);

using TIndexSlotPages = std::array<int32_t, INDEX_SLOT_COUNT>;

struct TIndexHeader {
  int32_t UpdateStamp = 0;  // raised by every header write
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature;
  int32_t NextFreePage = 0;    // head of the free-page list, 0 when empty
  int32_t NextEndingPage = 0;  // number of the next page appended at the end
  uint8_t IndexCount = 0;      // secondary indexes, in slots 1 to IndexCount
  TIndexSlotPages RootPages{};
  // Only slot 31 uses it: the first page of the full-text parameters.
  TIndexSlotPages DataRootPages{};
  bool IsDirty = false;  // in memory: differs from the file; stored as it is, ignored on read
};

// The image: every field at its offset, reserved bytes zero.
void EncodeIndexHeader(const TIndexHeader& Header, std::span<uint8_t, INDEX_HEADER_SIZE> Image);
// The header of an image, IsDirty cleared.
void DecodeIndexHeader(std::span<const uint8_t, INDEX_HEADER_SIZE> Image, TIndexHeader& Header);

}  // namespace zeltim
