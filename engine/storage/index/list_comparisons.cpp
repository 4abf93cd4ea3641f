/*
 * The orderings for the engine's sorted lists, built from one three-way integer compare, a key
 * compare bounded by the entry's length, and a trimmed, case-blind name compare.
 */
#include "engine/storage/index/list_comparisons.h"

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/values/date_part_text.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Compares instead of subtracting, because a difference such as -2147483648 - 1 would overflow
// int32_t.
int CompareNumbers(int32_t Entry, int32_t Key) { return Entry < Key ? -1 : Entry > Key ? 1 : 0; }

}  // namespace

int CompareBufferNumber(int32_t BufferNumber, int32_t Key) {
  return CompareNumbers(BufferNumber, Key);
}
int CompareRecordID(int32_t Entry, int32_t Key) { return CompareNumbers(Entry, Key); }
int CompareBlockOffset(int32_t Entry, int32_t Key) { return CompareNumbers(Entry, Key); }

int CompareFilterKey(const TCursorKeyPath& KeyPath, const std::vector<uint8_t>& Entry,
                     const uint8_t* Key) {
  // An entry shorter than the key size (never built by the cursor) is compared over its
  // own bytes only, so the comparison cannot read past it.
  int32_t length = KeyPath.FKeySize;
  // Must come before the cast below: -1 as size_t would exceed Entry.size() and select the whole
  // entry instead of no bytes.
  if (length < 0) length = 0;
  if (static_cast<size_t>(length) > Entry.size()) length = static_cast<int32_t>(Entry.size());
  return CompareKeys(KeyPath, Entry.data(), Key, length);
}

int CompareTableName(std::string_view Entry, std::string_view Key) {
  const int result = zplat::CompareNoCase(TrimText(Entry), TrimText(Key));
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int CompareTableLockOrder(const TTableLockOrder& Entry, const TTableLockOrder& Key) {
  // With an entry on one side only, false against true gives -1; with none on either side the
  // result is 0, whatever the TableIDs.
  if (!Entry.HasLockEntry || !Key.HasLockEntry)
    return CompareNumbers(Entry.HasLockEntry ? 1 : 0, Key.HasLockEntry ? 1 : 0);
  return CompareNumbers(Entry.TableID, Key.TableID);
}

}  // namespace zeltim
