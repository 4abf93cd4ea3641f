/*
 * Turns an index definition into its fixed 768-byte image and back. Both directions use the same
 * table of offsets, and the static asserts tie neighbouring offsets to the sizes of the fields
 * between them. Decoding accepts whatever bytes it finds and judges none of them, so limits such
 * as the field count are left to the caller. A separate function builds the definition of the
 * automatic primary index.
 */
#include "engine/storage/index/index_definition.h"

#include <algorithm>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/short_string_image.h"

namespace zeltim {

namespace {

constexpr size_t INDEX_NAME_AT = 0;
// The name in front takes one length byte and 60 characters, bytes 0 to 60.
constexpr size_t KEY_SIZE_AT = 61;
constexpr size_t KEY_FOREIGN_AT = 63;
constexpr size_t KEY_FOREIGN_RULE_AT = 64;
constexpr size_t KEY_FOREIGN_TABLE_AT = 65;
constexpr size_t KEY_DESCENDING_AT = 126;
constexpr size_t KEY_CASE_INSENSITIVE_AT = 127;
constexpr size_t KEY_UNIQUE_AT = 128;
constexpr size_t KEY_COMPRESSION_TYPE_AT = 129;
constexpr size_t KEY_FIELD_COUNT_AT = 130;
constexpr size_t KEY_DESCENDING_FIELDS_AT = 131;
// Two bytes for each of the 128 field numbers, so the list ends at byte 514.
constexpr size_t KEY_FIELDS_AT = 259;
constexpr size_t NO_KEY_STATISTICS_AT = 515;
constexpr size_t INDEX_CHANGED_AT = 516;
constexpr size_t REMOVE_INDEX_AT = 517;
constexpr size_t EMPTY_SPACE_AT = 518;  // 250 reserved bytes to the end

static_assert(INDEX_NAME_AT + 1 + INDEX_NAME_CAPACITY == KEY_SIZE_AT);
static_assert(KEY_FOREIGN_TABLE_AT + 1 + INDEX_NAME_CAPACITY == KEY_DESCENDING_AT);
static_assert(KEY_DESCENDING_FIELDS_AT + MAX_KEY_FIELDS == KEY_FIELDS_AT);
static_assert(KEY_FIELDS_AT + 2 * MAX_KEY_FIELDS == NO_KEY_STATISTICS_AT);
static_assert(EMPTY_SPACE_AT + 250 == INDEX_DEFINITION_SIZE);

// The largest length byte, read on into the image.
constexpr size_t RAW_NAME_CAPACITY = 255;
// The longest possible name ends at byte 255, so decoding any length byte stays inside the image.
static_assert(INDEX_NAME_AT + 1 + RAW_NAME_CAPACITY <= INDEX_DEFINITION_SIZE);

}  // namespace

void EncodeIndexDefinition(const TIndexDefinition& Definition,
                           std::span<uint8_t, INDEX_DEFINITION_SIZE> Image) {
  uint8_t* p = Image.data();
  // Bytes 518 to 767 are not written below, so this fill is what makes them zero.
  std::fill(Image.begin(), Image.end(), uint8_t{0});
  PutShortString(p + INDEX_NAME_AT, INDEX_NAME_CAPACITY, Definition.IndexName);
  PutNativeValue<uint16_t>(p + KEY_SIZE_AT, Definition.KeySize);
  p[KEY_FOREIGN_AT] = Definition.KeyForeign ? 1 : 0;
  p[KEY_FOREIGN_RULE_AT] = Definition.KeyForeignRule;
  PutShortString(p + KEY_FOREIGN_TABLE_AT, INDEX_NAME_CAPACITY, Definition.KeyForeignTable);
  p[KEY_DESCENDING_AT] = Definition.KeyDescending ? 1 : 0;
  p[KEY_CASE_INSENSITIVE_AT] = Definition.KeyCaseInsensitive ? 1 : 0;
  p[KEY_UNIQUE_AT] = Definition.KeyUnique ? 1 : 0;
  p[KEY_COMPRESSION_TYPE_AT] = Definition.KeyCompressionType;
  p[KEY_FIELD_COUNT_AT] = Definition.KeyFieldCount;
  // All 128 entries are written, not only the first KeyFieldCount. Entry 2 has its direction at
  // byte 133 and its field number at bytes 263 and 264.
  for (int32_t i = 0; i < MAX_KEY_FIELDS; ++i) {
    p[KEY_DESCENDING_FIELDS_AT + i] = Definition.KeyDescendingFields[i] ? 1 : 0;
    PutNativeValue<uint16_t>(p + KEY_FIELDS_AT + 2 * i, Definition.KeyFields[i]);
  }
  p[NO_KEY_STATISTICS_AT] = Definition.NoKeyStatistics ? 1 : 0;
  p[INDEX_CHANGED_AT] = Definition.IndexChanged ? 1 : 0;
  p[REMOVE_INDEX_AT] = Definition.RemoveIndex ? 1 : 0;
}

void DecodeIndexDefinition(std::span<const uint8_t, INDEX_DEFINITION_SIZE> Image,
                           TIndexDefinition& Definition) {
  const uint8_t* p = Image.data();
  // A length byte of 80 takes bytes 1 to 80, running over the key size at 61, while the foreign
  // table name below stays within its 60.
  Definition.IndexName = GetShortString(p + INDEX_NAME_AT, RAW_NAME_CAPACITY);
  Definition.KeySize = GetNativeValue<uint16_t>(p + KEY_SIZE_AT);
  // Any nonzero byte counts as true, so a flag stored as 7 would be written back as 1.
  Definition.KeyForeign = p[KEY_FOREIGN_AT] != 0;
  Definition.KeyForeignRule = p[KEY_FOREIGN_RULE_AT];
  Definition.KeyForeignTable = GetShortString(p + KEY_FOREIGN_TABLE_AT, INDEX_NAME_CAPACITY);
  Definition.KeyDescending = p[KEY_DESCENDING_AT] != 0;
  Definition.KeyCaseInsensitive = p[KEY_CASE_INSENSITIVE_AT] != 0;
  Definition.KeyUnique = p[KEY_UNIQUE_AT] != 0;
  Definition.KeyCompressionType = p[KEY_COMPRESSION_TYPE_AT];
  Definition.KeyFieldCount = p[KEY_FIELD_COUNT_AT];
  for (int32_t i = 0; i < MAX_KEY_FIELDS; ++i) {
    Definition.KeyDescendingFields[i] = p[KEY_DESCENDING_FIELDS_AT + i] != 0;
    Definition.KeyFields[i] = GetNativeValue<uint16_t>(p + KEY_FIELDS_AT + 2 * i);
  }
  Definition.NoKeyStatistics = p[NO_KEY_STATISTICS_AT] != 0;
  Definition.IndexChanged = p[INDEX_CHANGED_AT] != 0;
  Definition.RemoveIndex = p[REMOVE_INDEX_AT] != 0;
}

TIndexDefinition MakeAutoPrimaryIndex() {
  TIndexDefinition result;
  result.KeyUnique = true;
  result.KeyFieldCount = 1;
  result.KeyFields[0] = RECORD_ID_FIELD_NUM;
  // Five bytes, the flag byte and the record ID; a unique index has no record-ID tail to add.
  result.KeySize = RECORD_ID_KEY_BYTES;
  return result;
}

}  // namespace zeltim
