// TIndexDefinition, the description of one index of a table (its key fields, key size, order
// and compression), with the 768-byte image it has in the index file, and the two fixed
// definitions every table has: the automatic primary index and the full-text index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/records/field_definition.h"

namespace zeltim {

constexpr size_t INDEX_DEFINITION_SIZE = 768;
constexpr size_t INDEX_NAME_CAPACITY = 60;

// KeyCompressionType values.
constexpr uint8_t KEY_COMPRESSION_NONE = 0;
constexpr uint8_t KEY_COMPRESSION_LEAD = 1;   // bytes shared with the previous key left out
constexpr uint8_t KEY_COMPRESSION_TRAIL = 2;  // trailing zero bytes left out
constexpr uint8_t KEY_COMPRESSION_BOTH = 3;

// Key bytes of the record-ID and record-hash pseudo-fields: flag byte and value.
constexpr uint16_t RECORD_ID_KEY_BYTES = 5;
constexpr uint16_t RECORD_HASH_KEY_BYTES = 17;

// The full-text index in slot 31: its fixed name, key size and compression.
inline constexpr const char* TEXT_INDEX_NAME = "Sys Text";
constexpr uint16_t TEXT_INDEX_KEY_SIZE = 68;

struct TIndexDefinition {
  // Empty for the primary index. A definition read from a damaged file may hold a longer
  // name, as far as its length byte reaches into the image; the header check reports it.
  std::string IndexName;
  uint16_t KeySize = 0;  // with the record-ID tail of a non-unique index
  bool KeyForeign = false;
  uint8_t KeyForeignRule = 0;
  std::string KeyForeignTable;
  bool KeyDescending = false;
  bool KeyCaseInsensitive = false;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = KEY_COMPRESSION_NONE;
  uint8_t KeyFieldCount = 0;
  std::array<bool, MAX_KEY_FIELDS> KeyDescendingFields{};
  // Field numbers; the list ends at the first 0.
  std::array<uint16_t, MAX_KEY_FIELDS> KeyFields{};
  bool NoKeyStatistics = false;  // internal pages keep no lower-key counts
  bool IndexChanged = false;
  bool RemoveIndex = false;  // set by the header repair on a definition it drops
};
using pIndexDefinition = TIndexDefinition*;

// The image: every field at its offset, booleans as 0 or 1, texts cut to 60 characters and
// the reserved bytes zero.
void EncodeIndexDefinition(const TIndexDefinition& Definition,
                           std::span<uint8_t, INDEX_DEFINITION_SIZE> Image);
// The definition of an image. The name takes as many characters as its length byte says,
// read on into the image past its 60 when the byte is larger, so that a check can tell.
void DecodeIndexDefinition(std::span<const uint8_t, INDEX_DEFINITION_SIZE> Image,
                           TIndexDefinition& Definition);

// The index on the record ID a table gets when it is created without a primary index.
TIndexDefinition MakeAutoPrimaryIndex();
// Whether the definition's first key field is the record ID, as in the automatic index.
inline bool IsAutoPrimaryIndex(const TIndexDefinition& Definition) {
  return Definition.KeyFields[0] == RECORD_ID_FIELD_NUM;
}

}  // namespace zeltim
