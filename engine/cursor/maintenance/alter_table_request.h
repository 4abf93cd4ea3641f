// The request of one table restructuring, completed from the table where the caller left a
// value to it, with what the choice of the way found changed; shared by the three ways of
// AlterTable.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/locales/locale_string_list.h"
#include "engine/storage/text/char_classes.h"

namespace zeltim {

struct TDataCursor::TAlterRequest {
  TAlterRequest(std::span<TFieldDefinition> NewFields, TIndexDefinitionArray& NewIndexes)
      : Fields(NewFields), Indexes(NewIndexes) {}

  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  int32_t IndexPageSize = 0;
  int32_t BlobBlockSize = 0;
  // The table's own value when the caller gave -1.
  int32_t LastAutoIncValue = 0;
  // The full-text parameters the table is to have: the given ones, else the table's.
  TLocaleStringList StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  bool SuppressBackups = false;
  std::span<TFieldDefinition> Fields;
  uint8_t IndexCount = 0;
  TIndexDefinitionArray& Indexes;
  // Where a new table or the index copy is made.
  TDataDirectory* TempDirectory = nullptr;

  // Found while choosing the way: which of the slots both sets have (and the full-text slot)
  // need their index built again, and whether the full-text parameters change.
  std::array<bool, INDEX_SLOT_COUNT> IndexChanged{};
  bool TextParamsChanged = false;
};

// Sizes are kept in multiples of 8 bytes. One within 7 of the largest integer stays the
// largest integer rather than wrap to a negative one; the range checks refuse it either way.
inline int32_t RoundedUpToEight(int32_t Size) {
  if (Size > INT32_MAX - 7) return INT32_MAX;
  return static_cast<int32_t>(static_cast<uint32_t>(Size + 7) & ~uint32_t{7});
}

}  // namespace zeltim
