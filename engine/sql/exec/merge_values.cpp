#include "engine/sql/exec/merge_values.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/sql/exec/aggregate_values.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"

namespace zeltim {

namespace {

bool IsNumberType(uint8_t DataType) {
  switch (DataType) {
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtLargeInt:
    case dtFloat:
    case dtBCD:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ConvertMergeValue(const TFieldDefinition& Source, const uint8_t* Value,
                       const TFieldDefinition& Target, uint8_t* Result) {
  const size_t targetSize = Target.DataSize;
  if (Source.DataType == Target.DataType && Source.DataSize == Target.DataSize &&
      Source.DataDecimals == Target.DataDecimals) {
    std::memcpy(Result, Value, targetSize);
    return true;
  }
  if (Source.DataType == dtString && Target.DataType == dtString) {
    // A text longer than the column is cut to it; the column was made as long as the longest
    // operand's up to the longest a text column of a result gets.
    const size_t length = strnlen(reinterpret_cast<const char*>(Value), Source.DataSize);
    const size_t kept = std::min(length, targetSize > 0 ? targetSize - 1 : 0);
    std::memcpy(Result, Value, kept);
    std::memset(Result + kept, 0, targetSize - kept);
    return true;
  }
  if (IsNumberType(Source.DataType) && IsNumberType(Target.DataType)) {
    // Through a 64-bit integer, a double or a currency count, checked against the column's
    // range: the native conversion would keep the low bits of a large integer.
    TAggregateNumber number;
    return ReadAggregateNumber(Source.DataType, Value, number) &&
           WriteAggregateNumber(number, Target.DataType, Target.DataDecimals, Result);
  }
  const size_t size = std::max<size_t>({513, size_t{Source.DataSize} + 1, targetSize + 1});
  std::vector<uint8_t> scratch(size, 0);
  std::memcpy(scratch.data(), Value, Source.DataSize);
  if (!ConvertNativeValue(Source.DataType, Source.DataSize, Source.DataDecimals, Target.DataType,
                          Target.DataSize, Target.DataDecimals, scratch)) {
    return false;
  }
  std::memcpy(Result, scratch.data(), targetSize);
  return true;
}

}  // namespace zeltim
