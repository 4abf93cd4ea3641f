// The engine's currency value: a signed 64-bit count of ten-thousandths (1.0 is 10,000).
// BCD field values are computed as currency values, so a BCD value carries at most four
// decimals wherever the engine calculates with it.
#pragma once

#include <cstdint>

namespace zplat {

// A plain integer rather than a wrapper type, so that the arithmetic of the expression
// evaluator works on it directly; CURRENCY_SCALE marks every place that scales.
using TCurrency = int64_t;

constexpr int64_t CURRENCY_SCALE = 10000;
constexpr uint8_t CURRENCY_DECIMALS = 4;

}  // namespace zplat
