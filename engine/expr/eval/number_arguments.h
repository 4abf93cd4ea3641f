// The arguments of the numeric, date and clock functions: evaluated one slot at a time, read
// as one extended-precision number whatever their numeric type, and turned back into integers
// only when they fit.
#pragma once

#include <cstdint>

#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// SmallInt, Integer, Word and LargeInt their integer value, Float the double, BCD its decimal
// value (the currency count ÷ 10,000); every other type, and no value at all, 0. A malformed
// BCD image raises the conversion error.
long double ValueAsFloat(uint8_t DataType, const void* Value);
// The same for a node's value bytes.
long double ValueAsFloat(const TExpToken& Token);

// Evaluates argument Index of Token and answers it; nullptr for an empty slot of a damaged or
// hand-made tree, which callers take as a NULL argument.
const TExpToken* EvaluateArgument(TExpToken& Token, int32_t Index,
                                  const TEvaluationContext& Context);
inline bool IsNullArgument(const TExpToken* Argument) {
  return Argument == nullptr || Argument->IsNull();
}

// A whole number of a float as a 64-bit integer; EArithmeticError when it is not a number
// (the invalid operation), infinite or outside the signed 64-bit range.
int64_t CheckedInt64(long double Whole);

}  // namespace zeltim
