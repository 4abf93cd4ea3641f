/*
 * Widens a stored number to extended precision for calculation and narrows a whole result back to
 * 64 bits. The type tag alone decides how many value bytes are read and how, so tag and buffer
 * must agree.
 */
#include "engine/expr/eval/number_arguments.h"

#include <cmath>
#include <cstring>

#include "engine/expr/eval/operator_values.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

long double ValueAsFloat(uint8_t DataType, const void* Value) {
  if (Value == nullptr) return 0.0L;
  const uint8_t* bytes = static_cast<const uint8_t*>(Value);
  switch (DataType) {
    case dtSmallInt:
      return GetNativeValue<int16_t>(bytes);
    case dtWord:
      return GetNativeValue<uint16_t>(bytes);
    case dtInteger:
      return GetNativeValue<int32_t>(bytes);
    case dtLargeInt:
      return GetNativeValue<int64_t>(bytes);
    case dtFloat:
      return GetNativeValue<double>(bytes);
    case dtBCD: {
      TNativeBCD image;
      std::memcpy(&image, bytes, sizeof(image));
      // Converted before the division so the decimals survive: a count of 12345 gives 1.2345.
      return static_cast<long double>(NativeBCDToCurrency(image)) / CURRENCY_SCALE;
    }
    default:
      return 0.0L;
  }
}

long double ValueAsFloat(const TExpToken& Token) {
  return ValueAsFloat(Token.DataType(), ValueBytes(Token));
}

int64_t CheckedInt64(long double Whole) {
  // Tested first, because a NaN also fails the range test below and would be reported as an
  // integer overflow.
  if (std::isnan(Whole)) RaiseFloatError(Whole);
  // Both bounds are powers of two, exact in a long double; the test is false for infinities
  // of either sign too.
  if (!(Whole >= -0x1p63L && Whole < 0x1p63L)) RaiseIntegerOverflow();
  // The cast drops any fraction, 2.7 becoming 2, so rounding has to happen before the call.
  return static_cast<int64_t>(Whole);
}

}  // namespace zeltim
