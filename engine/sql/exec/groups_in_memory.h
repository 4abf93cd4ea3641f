// The groups of a GROUP BY gathered in memory while the source rows are read, so that a row
// of a known group adds to a buffer instead of finding, reading and rewriting its group's
// record in the result table. Groups are told apart exactly as the result's "GroupBy" index
// tells its keys apart, and are appended to the result in the order they first appeared, as
// they were when each group's first row was appended on sight. When the groups would hold
// more than their budget they are appended and memory starts empty again; a row whose group
// went to the table then finds it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/storage/cache/cursor_key_path.h"

namespace zeltim {

class TDataCursor;

class TGroupsInMemory {
 public:
  // Result is the result table's cursor, on its "GroupBy" index for as long as this lives.
  explicit TGroupsInMemory(TDataCursor& Result);

  // Whether groups may be kept in memory for Result: not when a result field is a BLOB, whose
  // open values a buffer would hold for every group.
  static bool Suits(TDataCursor& Result);

  // The buffer of the group Row belongs to, or null when memory holds no such group.
  uint8_t* Find(const uint8_t* Row);
  // Keeps Row as the first row of a new group; the groups held so far are appended to the
  // result first when the new one would pass the budget.
  void Add(const uint8_t* Row);
  // Whether any group has been appended to the result table yet.
  bool Spilled() const { return FSpilled; }
  // Appends every group held, in the order they appeared, and forgets them.
  void AppendToResult();

 private:
  // Keys held and the key looked for compare alike, so a look-up copies no key.
  struct TKeyOrder {
    using is_transparent = void;
    const TCursorKeyPath* Path;
    int32_t Length;
    bool operator()(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) const {
      return Less(A.data(), B.data());
    }
    bool operator()(const std::vector<uint8_t>& A, const uint8_t* B) const {
      return Less(A.data(), B);
    }
    bool operator()(const uint8_t* A, const std::vector<uint8_t>& B) const {
      return Less(A, B.data());
    }
    bool Less(const uint8_t* A, const uint8_t* B) const;
  };

  // Row's key in FKey.
  const uint8_t* KeyOf(const uint8_t* Row);

  TDataCursor& FResult;
  size_t FRowSize;
  std::vector<uint8_t> FKey;
  std::map<std::vector<uint8_t>, size_t, TKeyOrder> FIndexOfKey;
  // Each group's row, in the order the groups appeared.
  std::vector<std::vector<uint8_t>> FRows;
  size_t FBytes = 0;
  bool FSpilled = false;
};

}  // namespace zeltim
