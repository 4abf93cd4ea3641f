// The index page size a set of definitions suits: the SQL engine's choice for the tables it
// creates for query results.
#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/field_sizes.h"

namespace zeltim {

namespace {

constexpr int32_t SMALL_PAGE_SIZE = 4096;
constexpr int32_t MEDIUM_PAGE_SIZE = 8192;
constexpr int32_t LARGE_PAGE_SIZE = 16384;
// The largest keys each of the first two sizes takes.
constexpr int32_t SMALL_PAGE_KEY_SIZE = 256;
constexpr int32_t MEDIUM_PAGE_KEY_SIZE = 512;

}  // namespace

// Sizes the key of each index slot and picks the page size from the largest, so one wide key
// raises the page size for the whole table. The caller's primary definition is changed on the way:
// its name is cleared, it is made unique, and it is replaced when it has no key fields.
int32_t TDataCursor::GetMaxPageSize(std::span<TFieldDefinition> FieldDefinitions,
                                    uint8_t IndexCount, TIndexDefinitionArray& IndexDefinitions) {
  TIndexDefinition& primary = IndexDefinitions[PRIMARY_INDEX_POS];
  primary.IndexName.clear();
  primary.KeyUnique = true;
  if (primary.KeyFields[0] == 0) primary = MakeAutoPrimaryIndex();

  int32_t largest = 0;
  // The loop includes this slot; the cap stops a larger count from running past the last secondary
  // one.
  const uint8_t lastSlot = std::min<uint8_t>(IndexCount, MAX_SECONDARY_INDEXES);
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= lastSlot; ++slot) {
    const TIndexDefinition& definition = IndexDefinitions[slot];
    int32_t keySize = 0;
    for (const uint16_t number : definition.KeyFields) {
      if (number == 0) break;
      if (number == RECORD_ID_FIELD_NUM) {
        keySize += RECORD_ID_KEY_BYTES;
      } else if (number == RECORD_HASH_FIELD_NUM) {
        keySize += RECORD_HASH_KEY_BYTES;
      } else {
        auto field = std::find_if(
            FieldDefinitions.begin(), FieldDefinitions.end(),
            [number](const TFieldDefinition& Field) { return Field.FieldNum == number; });
        // A number without a definition adds nothing to the key size and raises no error.
        if (field == FieldDefinitions.end()) continue;
        CalcFieldDataSize(*field);
        // Ordinary fields take one byte more than their key size: unique key fields of 200 and 60
        // bytes give 201 + 61 = 262, hence 8192.
        keySize += FieldKeySize(*field) + 1;
      }
    }
    if (!definition.KeyUnique) keySize += KEY_RECORD_ID_SIZE;
    largest = std::max(largest, keySize);
  }
  if (largest <= SMALL_PAGE_KEY_SIZE) return SMALL_PAGE_SIZE;
  if (largest <= MEDIUM_PAGE_KEY_SIZE) return MEDIUM_PAGE_SIZE;
  return LARGE_PAGE_SIZE;
}

}  // namespace zeltim
