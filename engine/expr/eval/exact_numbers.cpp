#include "engine/expr/eval/exact_numbers.h"

namespace zeltim {

TInt128 DivideHalfEven(TInt128 Numerator, TInt128 Denominator) {
  TInt128 quotient = Numerator / Denominator;
  const TInt128 remainder = Numerator % Denominator;
  if (remainder == 0) return quotient;
  const TInt128 twice = 2 * (remainder < 0 ? -remainder : remainder);
  const TInt128 divisor = Denominator < 0 ? -Denominator : Denominator;
  if (twice > divisor || (twice == divisor && quotient % 2 != 0)) {
    // Away from zero: the sign of the exact quotient is that of the two operands together.
    quotient += (Numerator < 0) == (Denominator < 0) ? 1 : -1;
  }
  return quotient;
}

}  // namespace zeltim
