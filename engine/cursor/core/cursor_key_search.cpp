// Key searches in the cursor's current index: the prefix a search compares, the filling of a
// key's tail with the lowest or highest values in key order, and the searches themselves:
// exact, nearest, on a prefix of the key's fields or a partial string.
#include <algorithm>
#include <cstring>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Key bytes of key field Index (flag byte and key form); 0 for an entry that names nothing.
int32_t KeyFieldBytes(const TCursorKeyPath& Path, int32_t Index) {
  const TFieldDefinition* field = Path.FKeyFieldDefinitions[static_cast<size_t>(Index)];
  if (field != nullptr) return FieldKeySize(*field) + 1;
  const uint16_t number = Path.FKeyFields[static_cast<size_t>(Index)];
  if (number == RECORD_ID_FIELD_NUM) return RECORD_ID_KEY_BYTES;
  if (number == RECORD_HASH_FIELD_NUM) return RECORD_HASH_KEY_BYTES;
  return 0;
}

// The key fields that lie wholly inside the key, before any record-ID tail.
int32_t UsableKeyFields(const TCursorKeyPath& Path) {
  const int32_t room = Path.FKeySize - (Path.FKeyUnique ? 0 : KEY_RECORD_ID_SIZE);
  const int32_t fields = std::min<int32_t>(Path.FKeyFieldCount, MAX_KEY_FIELDS);
  int32_t offset = 0;
  for (int32_t i = 0; i < fields; ++i) {
    const int32_t bytes = KeyFieldBytes(Path, i);
    if (bytes == 0 || offset + bytes > room) return i;
    offset += bytes;
  }
  return fields;
}

}  // namespace

TDataCursor::TKeyPrefix TDataCursor::MakeKeyPrefix(int32_t FieldCount,
                                                   int32_t PartialLength) const {
  TKeyPrefix prefix;
  const int32_t usable = UsableKeyFields(*this);
  prefix.FieldCount = std::clamp(FieldCount, 0, usable);
  for (int32_t i = 0; i < prefix.FieldCount; ++i) prefix.CompareLength += KeyFieldBytes(*this, i);
  // Characters of a string field right after the whole ones, never more than it holds.
  if (PartialLength > 0 && prefix.FieldCount < usable) {
    const TFieldDefinition* field = FKeyFieldDefinitions[static_cast<size_t>(prefix.FieldCount)];
    if (field != nullptr && field->DataType == dtString) {
      prefix.PartialLength = std::min<int32_t>(PartialLength, FieldKeySize(*field));
      prefix.CompareLength += prefix.PartialLength + 1;
    }
  }
  return prefix;
}

void TDataCursor::FillKeyTail(uint8_t* Key, const TKeyPrefix& Prefix, bool High) const {
  const uint8_t highestChar = FCharMap != nullptr ? static_cast<uint8_t>((*FCharMap)[255]) : 0xFF;
  const int32_t usable = UsableKeyFields(*this);
  int32_t offset = 0;
  for (int32_t i = 0; i < usable; ++i) {
    const int32_t bytes = KeyFieldBytes(*this, i);
    if (i < Prefix.FieldCount) {
      offset += bytes;
      continue;
    }
    // The lowest key of a descending field is its highest value, and the other way round; a
    // blank field sorts below every value.
    const bool highestValue = High != FKeyDescendingFields[static_cast<size_t>(i)];
    const TFieldDefinition* field = FKeyFieldDefinitions[static_cast<size_t>(i)];
    const bool text = field != nullptr && field->DataType == dtString;
    uint8_t* form = Key + offset + 1;
    const int32_t size = bytes - 1;
    if (i == Prefix.FieldCount && Prefix.PartialLength > 0) {
      // The flag byte and the characters given stay; the rest runs out at once (lowest) or
      // with the locale's highest character.
      std::memset(form + Prefix.PartialLength, highestValue ? highestChar : 0,
                  static_cast<size_t>(size - Prefix.PartialLength));
    } else if (highestValue) {
      Key[offset] = FIELD_HAS_VALUE;
      std::memset(form, text ? highestChar : 0xFF, static_cast<size_t>(size));
    } else {
      std::memset(Key + offset, 0, static_cast<size_t>(bytes));
    }
    offset += bytes;
  }
  // The record-ID tail of a non-unique key and any bytes after the fields compare as bytes.
  if (offset < FKeySize) {
    std::memset(Key + offset, High ? 0xFF : 0, static_cast<size_t>(FKeySize - offset));
  }
}

void TDataCursor::LoadSearchKey(bool KeyProvided, const uint8_t* Buffer, TKeyBuffer& Key) {
  Key.fill(0);
  if (KeyProvided) {
    std::memcpy(Key.data(), Buffer, FKeySize);
  } else {
    GetKeyValues(Buffer, Key.data());
  }
}

void TDataCursor::SettleAfterSearch() {
  RefreshCurrentRecord(READ_AHEAD_FORWARD);
  VerifyCurrentRecord(READ_AHEAD_FORWARD);
  // A search past the last key ends on the last record.
  if (FEOF) {
    MoveToLastRecord();
    RefreshCurrentRecord(READ_AHEAD_BACKWARD);
    VerifyCurrentRecord(READ_AHEAD_BACKWARD);
  }
}

bool TDataCursor::SearchKeyPrefix(TKeyBuffer& Key, const TKeyPrefix& Prefix, bool WholeKey,
                                  bool NearestAllowed) {
  bool found = false;
  if (WholeKey) {
    found = PositionOnKey(Key.data(), NearestAllowed, false);
  } else {
    FillKeyTail(Key.data(), Prefix, false);
    PositionOnKey(Key.data(), true, false);
    const uint8_t* under = KeyUnderCursor();
    found = RecordCount() > 0 && under != nullptr &&
            CompareKeys(*this, under, Key.data(), Prefix.CompareLength) == 0;
  }
  SettleAfterSearch();
  return found;
}

bool TDataCursor::Find(bool KeyProvided, const uint8_t* Buffer, uint8_t SearchFieldCount,
                       bool IsSoftSeek, uint16_t PartialLength, uint8_t* NewRecordBuffer) {
  if (Buffer == nullptr || !FIsOpen) return false;
  TReadLockRelease release(*this);
  CheckForTableChanges();
  // Physical order has no key to search by.
  if (IsPhysicalNavigation()) return false;
  TKeyBuffer key{};
  LoadSearchKey(KeyProvided, Buffer, key);
  TKeyPrefix prefix = MakeKeyPrefix(SearchFieldCount, PartialLength);
  const int32_t usable = UsableKeyFields(*this);
  const bool prefixSearch = (prefix.FieldCount > 0 && prefix.FieldCount < usable) || !FKeyUnique ||
                            (prefix.FieldCount == 0 && prefix.PartialLength > 0);
  // A non-unique index searched without counts: every field, without the record ID.
  if (!FKeyUnique && prefix.FieldCount == 0 && prefix.PartialLength == 0) {
    prefix = MakeKeyPrefix(usable, 0);
  }
  if (!prefixSearch) prefix.CompareLength = FKeySize;
  bool found = SearchKeyPrefix(key, prefix, !prefixSearch, IsSoftSeek);
  if (found && !IsSoftSeek) found = CompareCurrentRecordToKey(key.data(), prefix.CompareLength);
  CopyCurrentRecord(NewRecordBuffer);
  return found;
}

bool TDataCursor::ExactFind(const uint8_t* Buffer, uint8_t* NewRecordBuffer) {
  if (Buffer == nullptr || !FIsOpen || IsPhysicalNavigation()) return false;
  TReadLockRelease release(*this);
  TKeyBuffer key{};
  GetKeyValues(Buffer, key.data());
  TNavigationTree tree(*this);
  if (!tree.FindKeyPosition(key.data())) return false;
  FBOF = false;
  FEOF = false;
  RefreshCurrentRecord(READ_AHEAD_NONE);
  CopyCurrentRecord(NewRecordBuffer);
  return true;
}

bool TDataCursor::HoldsKeyOf(const uint8_t* Buffer) {
  if (Buffer == nullptr || !FIsOpen || IsPhysicalNavigation()) return false;
  TReadLockRelease release(*this);
  TKeyBuffer key{};
  GetKeyValues(Buffer, key.data());
  TNavigationTree tree(*this);
  return tree.KeyExists(key.data());
}

bool TDataCursor::CompareFind(const uint8_t* Buffer, uint8_t SearchFieldCount) {
  if (Buffer == nullptr || !FIsOpen) return false;
  TReadLockRelease release(*this);
  CheckForTableChanges();
  if (IsPhysicalNavigation()) return false;
  TKeyBuffer key{};
  GetKeyValues(Buffer, key.data());
  const TKeyPrefix prefix = MakeKeyPrefix(SearchFieldCount, 0);
  bool result = false;
  if (prefix.FieldCount > 0 && prefix.FieldCount < UsableKeyFields(*this)) {
    FillKeyTail(key.data(), prefix, false);
    PositionOnKey(key.data(), true, false);
    const uint8_t* under = KeyUnderCursor();
    result = RecordCount() > 0 && under != nullptr &&
             CompareKeys(*this, under, key.data(), prefix.CompareLength) <= 0;
  } else {
    result = PositionOnKey(key.data(), true, false);
  }
  if (FEOF) MoveToLastRecord();
  RefreshCurrentRecord(READ_AHEAD_NONE);
  return result;
}

bool TDataCursor::CompareCurrentRecordToKey(const uint8_t* KeyBuffer, int32_t CompareLength) {
  if (KeyBuffer == nullptr || FCurrentRecord == nullptr || IsPhysicalNavigation()) return false;
  TKeyBuffer key{};
  GetKeyValues(FCurrentRecord->Buffer(), key.data());
  const int32_t length = std::clamp<int32_t>(CompareLength, 0, FKeySize);
  return CompareKeys(*this, key.data(), KeyBuffer, length) == 0;
}

}  // namespace zeltim
