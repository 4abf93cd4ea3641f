/*
 * Three-way orderings for sorted lists of numbers, table names and lock positions, where the
 * numeric ones and the lock order share one integer compare.
 */
#include "engine/storage/list_comparisons.h"

#include "engine/storage/date_part_text.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Avoids subtraction, whose result could overflow int32_t and flip the sign.
int CompareNumbers(int32_t Entry, int32_t Key) { return Entry < Key ? -1 : Entry > Key ? 1 : 0; }

}  // namespace

int CompareBufferNumber(int32_t BufferNumber, int32_t Key) {
  return CompareNumbers(BufferNumber, Key);
}
int CompareRecordID(int32_t Entry, int32_t Key) { return CompareNumbers(Entry, Key); }
int CompareBlockOffset(int32_t Entry, int32_t Key) { return CompareNumbers(Entry, Key); }

int CompareTableName(std::string_view Entry, std::string_view Key) {
  const int result = zplat::CompareNoCase(TrimText(Entry), TrimText(Key));
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// TableID counts only when both sides have a lock entry, so {false, 9} sorts before {true, 1}.
int CompareTableLockOrder(const TTableLockOrder& Entry, const TTableLockOrder& Key) {
  if (!Entry.HasLockEntry || !Key.HasLockEntry)
    return CompareNumbers(Entry.HasLockEntry ? 1 : 0, Key.HasLockEntry ? 1 : 0);
  return CompareNumbers(Entry.TableID, Key.TableID);
}

}  // namespace zeltim
