// Bookmarks of the cursor's position: the record number in physical order (4 bytes, little
// endian), the current key in index order (KeySize bytes, which names one record since a
// non-unique index ends its keys with the record ID); going back to one and comparing two.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"

namespace zeltim {

namespace {

// Turns the cursor's position into a flat buffer and back. The navigation mode picks the format at
// each call, so a bookmark has meaning only in the order it was taken in, and the caller's buffer
// must hold BookmarkSize() bytes. Going back moves the cursor, refreshes the current record, then
// takes a new bookmark to learn where it landed.
constexpr int32_t PHYSICAL_BOOKMARK_SIZE = 4;

// The low byte goes first: 258 is stored as 2, 1, 0, 0.
void PutBookmarkNumber(uint8_t* Buffer, int32_t Value) {
  const auto bits = static_cast<uint32_t>(Value);
  for (int i = 0; i < PHYSICAL_BOOKMARK_SIZE; ++i)
    Buffer[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetBookmarkNumber(const uint8_t* Buffer) {
  uint32_t bits = 0;
  for (int i = PHYSICAL_BOOKMARK_SIZE - 1; i >= 0; --i) bits = bits << 8 | Buffer[i];
  return static_cast<int32_t>(bits);
}

}  // namespace

int32_t TDataCursor::BookmarkSize() const {
  return IsPhysicalNavigation() ? PHYSICAL_BOOKMARK_SIZE : FKeySize;
}

void TDataCursor::GetBookmark(uint8_t* BookmarkBuffer) const {
  if (IsPhysicalNavigation()) return PutBookmarkNumber(BookmarkBuffer, FCurRecordNumber);
  const uint8_t* key = KeyUnderCursor();
  if (key == nullptr) {
    // With no key under the cursor the result equals that of ClearBookmark.
    std::memset(BookmarkBuffer, 0, FKeySize);
  } else {
    std::memcpy(BookmarkBuffer, key, FKeySize);
  }
}

void TDataCursor::ClearBookmark(uint8_t* BookmarkBuffer) const {
  std::memset(BookmarkBuffer, 0, static_cast<size_t>(BookmarkSize()));
}

bool TDataCursor::SetToBookmark(const uint8_t* BookmarkBuffer, bool NearSet,
                                bool SuppressChangeDetection) {
  // Stands before the change check, which takes the table's read lock under strict change
  // detection.
  TReadLockRelease release(*this);
  if (!SuppressChangeDetection) CheckForTableChanges();
  FDeliverCurrentNext = false;
  if (IsPhysicalNavigation()) {
    const int32_t number = GetBookmarkNumber(BookmarkBuffer);
    TNavigationTree tree(*this);
    tree.GoToPhysicalRecord(number);
  } else {
    PositionOnKey(BookmarkBuffer, true, NearSet);
  }
  RefreshCurrentRecord(READ_AHEAD_FORWARD);
  VerifyCurrentRecord(READ_AHEAD_FORWARD);
  // NearSet accepts any landing place; without it a mismatch returns false, yet the cursor stays
  // where it landed.
  if (NearSet) return true;
  const int32_t size = BookmarkSize();
  // At least one byte, so data() is a valid pointer even for a key size of 0, where comparing no
  // bytes counts as a match.
  std::vector<uint8_t> now(static_cast<size_t>(std::max(size, 1)));
  GetBookmark(now.data());
  return std::memcmp(now.data(), BookmarkBuffer, static_cast<size_t>(size)) == 0;
}

int32_t TDataCursor::CompareBookmarks(const uint8_t* FirstBuffer,
                                      const uint8_t* SecondBuffer) const {
  if (IsPhysicalNavigation()) {
    return CompareIntegers(GetBookmarkNumber(FirstBuffer), GetBookmarkNumber(SecondBuffer));
  }
  return CompareKeys(*this, FirstBuffer, SecondBuffer, FKeySize);
}

}  // namespace zeltim
