// The larger and the smaller of two values, one pair per native number type, as the engine
// library names them. Equal values give that value.
#pragma once

#include <cstdint>

#include "engine/storage/values/currency_values.h"

namespace zeltim {

constexpr int32_t MaxOfIntegers(int32_t A, int32_t B) { return A > B ? A : B; }
constexpr int32_t MinOfIntegers(int32_t A, int32_t B) { return A < B ? A : B; }
constexpr int64_t MaxOfLargeInts(int64_t A, int64_t B) { return A > B ? A : B; }
constexpr int64_t MinOfLargeInts(int64_t A, int64_t B) { return A < B ? A : B; }
constexpr uint16_t MaxOfWords(uint16_t A, uint16_t B) { return A > B ? A : B; }
constexpr uint16_t MinOfWords(uint16_t A, uint16_t B) { return A < B ? A : B; }
constexpr int16_t MaxOfSmallInts(int16_t A, int16_t B) { return A > B ? A : B; }
constexpr int16_t MinOfSmallInts(int16_t A, int16_t B) { return A < B ? A : B; }
constexpr TCurrency MaxOfCurrencies(TCurrency A, TCurrency B) { return A > B ? A : B; }
constexpr TCurrency MinOfCurrencies(TCurrency A, TCurrency B) { return A < B ? A : B; }
// With a NaN the second value is returned.
constexpr double MaxOfFloats(double A, double B) { return A > B ? A : B; }
constexpr double MinOfFloats(double A, double B) { return A < B ? A : B; }
constexpr uint8_t MaxOfBytes(uint8_t A, uint8_t B) { return A > B ? A : B; }
constexpr uint8_t MinOfBytes(uint8_t A, uint8_t B) { return A < B ? A : B; }

}  // namespace zeltim
