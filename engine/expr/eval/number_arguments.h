// The arguments of the numeric, date and clock functions read as one extended-precision number
// whatever their numeric type, and turned back into integers only when they fit.
#pragma once

#include <cstdint>

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// SmallInt, Integer, Word and LargeInt their integer value, Float the double, BCD its decimal
// value (the currency count ÷ 10,000); every other type, and no value at all, 0. A malformed
// BCD image raises the conversion error.
long double ValueAsFloat(uint8_t DataType, const void* Value);
// The same for a node's value bytes.
long double ValueAsFloat(const TExpToken& Token);

// A whole number of a float as a 64-bit integer; EArithmeticError when it is not a number
// (the invalid operation), infinite or outside the signed 64-bit range.
int64_t CheckedInt64(long double Whole);

}  // namespace zeltim
