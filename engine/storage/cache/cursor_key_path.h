// The part of a cursor's state that the B-tree, index-page and range code works on: the
// current index's parameters, the current leaf and key, the path from the root, the range's
// key buffers and the filter results that walks consult. The cursor derives from it, so the
// storage code reaches this state without the whole cursor class.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/values/data_bitmap.h"

namespace zeltim {

struct TFieldDefinition;
class TPage;

// Index slots of a table and the two positions of a cursor that are no slot.
constexpr uint8_t PRIMARY_INDEX_POS = 0;
constexpr uint8_t MAX_SECONDARY_INDEXES = 30;
constexpr uint8_t TEXT_INDEX_POS = 31;
constexpr uint8_t NO_INDEX_POS = 128;  // not yet chosen: the next selection always loads
constexpr uint8_t PHYSICAL_INDEX_POS = 255;

constexpr int32_t MAX_KEY_FIELDS = 128;
constexpr int32_t MAX_INDEX_LEVELS = 64;
// The largest key an index definition may declare, and the room a key buffer needs for it:
// a key of a non-unique index carries the record ID as a 4-byte tail after its fields.
constexpr int32_t MAX_KEY_SIZE = 4106;
constexpr int32_t KEY_RECORD_ID_SIZE = 4;
constexpr int32_t MAX_KEY_BUFFER_SIZE = MAX_KEY_SIZE + KEY_RECORD_ID_SIZE;

using TKeyBuffer = std::array<uint8_t, MAX_KEY_BUFFER_SIZE>;
// The keys of the records that pass the filters, in the order of the index they were built
// for (FFilterKeyIndexPos); equal keys stay in the order they were added.
using TFilterKeyList = std::vector<std::vector<uint8_t>>;

struct TCursorKeyPath {
  // The current index: its name (empty for the primary index) and slot, and copies of its
  // definition taken whenever the cursor changes index.
  std::string FIndexName;
  uint8_t FIndexPos = NO_INDEX_POS;
  uint16_t FKeySize = 0;
  bool FKeyUnique = false;
  uint8_t FKeyFieldCount = 0;
  std::array<uint16_t, MAX_KEY_FIELDS> FKeyFields{};
  // The table's definitions of the key fields, in key order; the table owns them and keeps
  // them while the cursor has it open.
  std::array<const TFieldDefinition*, MAX_KEY_FIELDS> FKeyFieldDefinitions{};
  std::array<bool, MAX_KEY_FIELDS> FKeyDescendingFields{};
  bool FKeyDescending = false;
  bool FKeyCaseInsensitive = false;
  uint8_t FKeyCompressionType = 0;
  bool FNoKeyStatistics = false;
  // The table's locale; 0 compares strings in byte order.
  int32_t FLocaleID = 0;

  // Position: the cursor's private copy of the current leaf (owned by the cursor, made and
  // freed through the table), the 1-based entry in it and the key's place in the whole index.
  TPage* FCurrentPage = nullptr;
  int32_t FCurKeyCounter = 0;
  int32_t FSequenceNumber = 0;
  bool FBOF = false;
  bool FEOF = false;
  int32_t FCurRecordNumber = 0;

  // Range: sequence numbers of its first and last key (0 when it holds none) and its keys.
  int32_t FBeginSequenceNumber = 0;
  int32_t FEndSequenceNumber = 0;
  TKeyBuffer FBeginBuffer{};
  TKeyBuffer FEndBuffer{};
  bool FRangeInEffect = false;

  // Filters: the records that pass, their count and the optional sorted key list.
  bool FFiltersInEffect = false;
  int32_t FFilterRecordCount = 0;
  TDataBitmap FFilterBitmap;
  TFilterKeyList FFilterKeys;
  int32_t FFilterKeyIndexPos = 0;
  int32_t FFilterKeyPos = 0;

  // The path of an insert or delete from the root (level 1) down: entry L - 1 of each array
  // belongs to level L, the parent's page number and the entry taken in the page there.
  uint8_t FCurIndexLevel = 0;
  std::array<int32_t, MAX_INDEX_LEVELS> FParentPages{};
  std::array<int32_t, MAX_INDEX_LEVELS> FIndexKeyCounters{};
};

}  // namespace zeltim
