// The values of an IN sub-select's canned result, read once per execution and kept sorted by
// the order = compares them in, so that each outer row's tested value is answered by a binary
// search rather than by running the result's filter again over the result.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

class TDataCursor;

class TSubSelectValues {
 public:
  // Whether = between a column of ColumnType and a tested value of TestedType orders every
  // pair of non-NULL values, so that the equal ones lie together in the sorted values: numbers
  // with numbers, dates with timestamps, times with times, strings with strings.
  static bool Sortable(uint8_t ColumnType, uint8_t TestedType);

  // Reads the column Column names (its field number, type, size and decimals) from every
  // record Cursor shows, as the cursor's filters read it, and sorts the values under LocaleID
  // for tested values of TestedType. False, holding nothing, when a value is not equal to
  // itself (a double that is not a number), which no order places.
  bool Load(TDataCursor& Cursor, const TExpToken& Column, uint8_t TestedType, int32_t LocaleID);

  // How many of the values equal Tested under =: NULL equals NULL only.
  int32_t CountEqual(const TExpToken& Tested);

 private:
  struct TEntry {
    size_t Offset;
    int32_t Size;
  };
  // Puts Entry's value into Token, typed as the column.
  const TExpToken& ValueOf(const TEntry& Entry, TExpToken& Token) const;

  // Integers tested against integers compare as 64-bit numbers, which need no value nodes.
  bool FIntegers = false;
  std::vector<int64_t> FIntegerValues;
  std::vector<uint8_t> FBytes;
  std::vector<TEntry> FSorted;
  int32_t FNullCount = 0;
  int32_t FLocaleID = 0;
  // Two values of the column's type, filled for each comparison.
  TExpToken FLeft;
  TExpToken FRight;
};

}  // namespace zeltim
