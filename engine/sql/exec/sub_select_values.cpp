/*
 * Copies one column of a cursor's records into memory, sorts it, and then counts by binary search
 * how many values equal a given one. Load must succeed before CountEqual is asked, and it fixes
 * the locale and the comparison path that the counts use. Integer pairs go into a plain vector;
 * other values lie back to back in one byte buffer, with sorted entries pointing into it. NULLs
 * are only counted.
 */
#include "engine/sql/exec/sub_select_values.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

bool IsNumberType(uint8_t DataType) {
  return IsIntegerType(DataType) || DataType == dtFloat || DataType == dtBCD;
}

bool IsMomentType(uint8_t DataType) { return DataType == dtDate || DataType == dtTimestamp; }

void TypeLike(TExpToken& Token, const TExpToken& Model) {
  Token.SetTokenType(etFIELD);
  Token.SetFieldNumber(Model.FieldNumber());
  Token.SetFieldName(Model.FieldName());
  Token.SetDataType(Model.DataType());
  Token.SetSubType(Model.SubType());
  Token.SetDataDecimals(Model.DataDecimals());
  Token.SetDataSize(std::max(Model.DataSize(), 1));
  Token.SetIsNull(false);
}

}  // namespace

bool TSubSelectValues::Sortable(uint8_t ColumnType, uint8_t TestedType) {
  if (IsNumberType(ColumnType)) return IsNumberType(TestedType);
  if (IsMomentType(ColumnType)) return IsMomentType(TestedType);
  if (ColumnType == dtTime || ColumnType == dtString) return TestedType == ColumnType;
  return false;
}

// Overwrites Token and returns it, so two values compared with each other need two different
// tokens.
const TExpToken& TSubSelectValues::ValueOf(const TEntry& Entry, TExpToken& Token) const {
  Token.SetDataSize(Entry.Size);
  std::memcpy(Token.Value(), FBytes.data() + Entry.Offset, size_t(Entry.Size));
  return Token;
}

bool TSubSelectValues::Load(TDataCursor& Cursor, const TExpToken& Column, uint8_t TestedType,
                            int32_t LocaleID) {
  // Both sides must be integers: 2.5 tested against an integer column takes the general
  // comparison, which does not cut it to 2.
  FIntegers = IsIntegerType(Column.DataType()) && IsIntegerType(TestedType);
  FIntegerValues.clear();
  FBytes.clear();
  FSorted.clear();
  FNullCount = 0;
  FLocaleID = LocaleID;
  TypeLike(FLeft, Column);
  TypeLike(FRight, Column);
  TExpToken field;
  TypeLike(field, Column);
  std::vector<uint8_t> record(std::max<size_t>(Cursor.RecordSize(), 1));
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0) {
    TDataCursor::EvaluateFieldToken(&Cursor, record.data(), &field);
    if (field.IsNull()) {
      ++FNullCount;
      continue;
    }
    if (FIntegers) {
      FIntegerValues.push_back(IntegerValue(field));
      continue;
    }
    if (CompareValues(field, field, LocaleID) != orEqual) {
      FSorted.clear();
      return false;
    }
    // An offset stays valid when FBytes reallocates, as a pointer would not; two 4-byte values get
    // offsets 0 and 4.
    FSorted.push_back({FBytes.size(), field.DataSize()});
    FBytes.insert(FBytes.end(), field.Value(), field.Value() + field.DataSize());
  }
  std::sort(FIntegerValues.begin(), FIntegerValues.end());
  std::sort(FSorted.begin(), FSorted.end(), [this](const TEntry& Left, const TEntry& Right) {
    return CompareValues(ValueOf(Left, FLeft), ValueOf(Right, FRight), FLocaleID) == orLess;
  });
  return true;
}

int32_t TSubSelectValues::CountEqual(const TExpToken& Tested) {
  if (Tested.IsNull()) return FNullCount;
  if (FIntegers) {
    // With 3, 5, 5, 8 stored and 5 tested, the range spans positions 1 to 3, giving 2.
    const auto equal =
        std::equal_range(FIntegerValues.begin(), FIntegerValues.end(), IntegerValue(Tested));
    return static_cast<int32_t>(equal.second - equal.first);
  }
  // A tested value equal to nothing, not even itself, finds no row; the search below would
  // take it for equal to all.
  if (CompareValues(Tested, Tested, FLocaleID) != orEqual) return 0;
  // Both searches rely on the order Load sorted by, hence the same locale: the first skips the
  // smaller values, the second starts there and ends after the equal run.
  const auto first = std::partition_point(FSorted.begin(), FSorted.end(), [&](const TEntry& Entry) {
    return CompareValues(ValueOf(Entry, FLeft), Tested, FLocaleID) == orLess;
  });
  const auto last = std::partition_point(first, FSorted.end(), [&](const TEntry& Entry) {
    return CompareValues(ValueOf(Entry, FLeft), Tested, FLocaleID) == orEqual;
  });
  return static_cast<int32_t>(last - first);
}

}  // namespace zeltim
