// The comparisons that keep the engine's sorted lists in order: cached buffers by block
// number, record IDs and BLOB block numbers collected by a repair, a directory's open tables
// by name, and the tables of a restricted transaction in lock order. Each answers -1, 0 or 1
// as the list entry is below, equal to or above the key.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zeltim {

struct TCursorKeyPath;

int CompareBufferNumber(int32_t BufferNumber, int32_t Key);
int CompareRecordID(int32_t Entry, int32_t Key);
int CompareBlockOffset(int32_t Entry, int32_t Key);

// A cursor's sorted filter keys: the entry's key against the search key by the cursor's key
// comparison over its key size.
int CompareFilterKey(const TCursorKeyPath& KeyPath, const std::vector<uint8_t>& Entry,
                     const uint8_t* Key);

// Both names trimmed of leading and trailing blanks, then compared ignoring case.
int CompareTableName(std::string_view Entry, std::string_view Key);

// What orders a table among those a restricted transaction locks: tables without an entry
// in the lock file come first (all equal among themselves), the others by TableID.
struct TTableLockOrder {
  bool HasLockEntry = false;
  int32_t TableID = 0;
};
int CompareTableLockOrder(const TTableLockOrder& Entry, const TTableLockOrder& Key);

}  // namespace zeltim
