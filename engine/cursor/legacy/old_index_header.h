// The index file header of the older table formats: 2,560 bytes for versions 0 to 2 and
// 4,096 for versions 3 to 5, with the index definitions in their old layouts, the flag of a
// table without a primary index and version 5's full-text fields and parameter chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/storage/index/index_definition.h"

namespace zeltim {

// Old index pages are 4,096 bytes, page n at offset n x 4,096.
constexpr int64_t OLD_INDEX_PAGE_BYTES = 4096;
// Old definitions hold this many key fields.
constexpr uint8_t OLD_MAX_KEY_FIELDS = 16;
// The most secondary indexes an old table had.
constexpr uint8_t OLD_MAX_INDEX_COUNT = 30;
// Where an old page keeps the number of the next page of its chain.
constexpr size_t OLD_PAGE_NEXT_AT = 7;

struct TOldIndexHeader {
  int32_t UpdateStamp = 0;
  uint8_t IndexCount = 0;
  // Slot 0 (the primary index) and the IndexCount secondary indexes, in the current form:
  // the descending flag copied to every key field, key statistics kept.
  std::vector<TIndexDefinition> Definitions;
  bool NoPrimaryIndex = false;  // versions 3 to 5
  // Version 5's full-text index: its fields and the first page of its parameter chain.
  uint8_t TextFieldCount = 0;
  std::array<uint16_t, OLD_MAX_KEY_FIELDS> TextFields{};
  int32_t TextParamsPage = 0;
};

size_t OldIndexHeaderSize(uint8_t Version);

// The header of Image (OldIndexHeaderSize bytes, unscrambled). False when the image is
// damaged: more than 30 indexes, more than 16 key fields, a name's length byte past its slot.
bool DecodeOldIndexHeader(std::span<const uint8_t> Image, uint8_t Version, TOldIndexHeader& Header);

}  // namespace zeltim
