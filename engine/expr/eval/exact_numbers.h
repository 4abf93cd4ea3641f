// Exact comparison of numbers of different kinds (integers, doubles, currency counts) and
// integer division rounded half to even: the arithmetic under the comparison and BCD steps.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/expr/eval/operator_values.h"

namespace zeltim {

// The outcome of comparing two values; a double that is not a number is unordered.
enum TOrdering : int8_t { orLess = -1, orEqual = 0, orGreater = 1, orUnordered = 2 };

template <typename T>
TOrdering CompareOrdered(T Left, T Right) {
  if (Left < Right) return orLess;
  if (Left > Right) return orGreater;
  if (Left == Right) return orEqual;
  return orUnordered;
}

// A 64-bit integer and a double, both held exactly by a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "exact comparisons need a long double of at least 64 significant bits");
inline TOrdering CompareIntegerWithDouble(int64_t Left, double Right) {
  return CompareOrdered<long double>(Left, Right);
}

// A currency count against a double taken as a decimal value: the double × 10,000 is exact
// in a long double (53 significant bits times 625 need 63, the rest is a power of two).
inline TOrdering CompareCountWithDouble(TCurrency Count, double Right) {
  return CompareOrdered<long double>(Count, static_cast<long double>(Right) * 10000.0L);
}

// Numerator ÷ Denominator rounded to the nearest integer, halves to even; Denominator is not
// zero and neither magnitude exceeds 2^126.
TInt128 DivideHalfEven(TInt128 Numerator, TInt128 Denominator);

}  // namespace zeltim
