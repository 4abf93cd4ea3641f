// Rounding and truncation to a number of decimals, for floats (in extended precision) and
// for currency values (in exact scaled integer arithmetic). The SQL functions ROUND and
// TRUNCATE use them.
#pragma once

#include <cstdint>

#include "engine/storage/values/currency_values.h"

namespace zeltim {

// Decimals above 20 count as 20. Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
// A zero result is always +0.
long double RoundFloatDecimals(uint8_t Decimals, long double Value);
// Toward zero: 1.57 to one decimal gives 1.5, -1.57 gives -1.5; Decimals 0 gives the
// integer part. Decimals above 20 count as 20.
long double TruncateFloatDecimals(uint8_t Decimals, long double Value);

// Halves away from zero, exact on the scaled integer: 0.125 to two decimals gives 0.13.
// Decimals of 4 or more return the value unchanged. Throws zplat::EConvertError when the
// rounded value leaves the currency range.
TCurrency RoundCurrencyDecimals(uint8_t Decimals, TCurrency Value);
// Toward zero: 1.5799 to two decimals gives 1.57; Decimals of 4 or more return the value.
TCurrency TruncateCurrencyDecimals(uint8_t Decimals, TCurrency Value);

}  // namespace zeltim
