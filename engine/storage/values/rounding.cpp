#include "engine/storage/values/rounding.h"

#include <cmath>

#include "platform/rtl/exceptions.h"

namespace zeltim {

namespace {

constexpr uint8_t MAX_FLOAT_DECIMALS = 20;

// Powers of ten up to 10^20 are exact in the 64-bit significand of a long double.
long double PowerOfTen(uint8_t Decimals) {
  long double result = 1.0L;
  for (uint8_t i = 0; i < Decimals; ++i) result *= 10.0L;
  return result;
}

// A decimal such as 0.3 or 1.005 is held as the nearest double, a little above or below
// it, and scaling in extended precision keeps that error: 0.3 * 10 is 2.99999999999999989.
// A scaled value that lies within the precision of a double of a decimal boundary is
// therefore taken to be on it, so TRUNCATE(0.3, 1) gives 0.3 and ROUND(0.15, 1) gives 0.2,
// as the texts the engine shows for those values promise. Step is 1 for the integer
// boundaries of truncation and 0.5 for the halves of rounding.
long double SnapToBoundary(long double Scaled, long double Step) {
  const long double tolerance = std::fabs(Scaled) * std::ldexp(1.0L, -52);
  long double boundary =
      Step == 1.0L ? std::round(Scaled) : std::trunc(Scaled) + std::copysign(0.5L, Scaled);
  return std::fabs(Scaled - boundary) <= tolerance ? boundary : Scaled;
}

// Beyond this magnitude a long double has no fraction left to round away.
constexpr long double WHOLE_NUMBERS_ONLY = 9223372036854775808.0L;  // 2^63

int64_t CurrencyStep(uint8_t Decimals) {
  int64_t step = 1;
  for (uint8_t i = Decimals; i < CURRENCY_DECIMALS; ++i) step *= 10;
  return step;
}

}  // namespace

long double RoundFloatDecimals(uint8_t Decimals, long double Value) {
  if (Decimals > MAX_FLOAT_DECIMALS) Decimals = MAX_FLOAT_DECIMALS;
  if (Value == 0) return 0.0L;
  if (!std::isfinite(Value)) return Value;
  const long double p = PowerOfTen(Decimals);
  long double scaled = Value * p;
  if (std::fabs(scaled) >= WHOLE_NUMBERS_ONLY) return Value;
  scaled = SnapToBoundary(scaled, 0.5L);
  long double whole = Value > 0 ? std::trunc(scaled + 0.5L) : std::trunc(scaled - 0.5L);
  // Adding +0 turns a negative zero (-0.3 rounded to 0 decimals) into +0.
  return whole / p + 0.0L;
}

long double TruncateFloatDecimals(uint8_t Decimals, long double Value) {
  if (Decimals > MAX_FLOAT_DECIMALS) Decimals = MAX_FLOAT_DECIMALS;
  if (Value == 0) return 0.0L;
  if (!std::isfinite(Value)) return Value;
  const long double p = PowerOfTen(Decimals);
  long double scaled = Value * p;
  if (std::fabs(scaled) >= WHOLE_NUMBERS_ONLY) return Value;
  scaled = SnapToBoundary(scaled, 1.0L);
  return std::trunc(scaled) / p + 0.0L;
}

TCurrency RoundCurrencyDecimals(uint8_t Decimals, TCurrency Value) {
  if (Decimals >= CURRENCY_DECIMALS) return Value;
  const int64_t step = CurrencyStep(Decimals);
  int64_t whole = Value / step;
  int64_t rest = Value % step;
  if (2 * (rest < 0 ? -rest : rest) >= step) whole += Value < 0 ? -1 : 1;
  TCurrency result = 0;
  if (__builtin_mul_overflow(whole, step, &result))
    throw zplat::EConvertError("Currency value out of range");
  return result;
}

TCurrency TruncateCurrencyDecimals(uint8_t Decimals, TCurrency Value) {
  if (Decimals >= CURRENCY_DECIMALS) return Value;
  const int64_t step = CurrencyStep(Decimals);
  return Value / step * step;
}

}  // namespace zeltim
