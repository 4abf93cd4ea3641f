/*
 * Moves values between a node's raw bytes and C++ numbers or text. The number readers go through
 * ValueBytes, so a null buffer needs no test in them, and they do not look at the NULL flag;
 * TOperandText does. The checked writers test the range first, then let EnsureDataSize size the
 * buffer and clear the NULL flag, and store the bytes last. A value out of range therefore throws
 * before the result node is touched.
 */
#include "engine/expr/eval/operator_values.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

// Wide enough for every fixed-width native value, BCD images included.
constexpr uint8_t ZERO_VALUE[64] = {};

// Grows the buffer but never shrinks it, and must run before a writer fetches Value() to store its
// bytes.
void EnsureDataSize(TExpToken& Result, int32_t Width) {
  if (Result.DataSize() < Width) Result.SetDataSize(Width);
  Result.SetIsNull(false);
}

}  // namespace

const uint8_t* ValueBytes(const TExpToken& Token) {
  return Token.Value() != nullptr ? Token.Value() : ZERO_VALUE;
}

int64_t IntegerValue(const TExpToken& Token) {
  const uint8_t* value = ValueBytes(Token);
  switch (Token.DataType()) {
    case dtSmallInt:
      return GetNativeValue<int16_t>(value);
    case dtWord:
      // Unsigned: the bytes FF FF are 65535 here, but -1 as a SmallInt.
      return GetNativeValue<uint16_t>(value);
    case dtInteger:
      return GetNativeValue<int32_t>(value);
    case dtLargeInt:
      return GetNativeValue<int64_t>(value);
    default:
      return 0;
  }
}

int32_t Int32Value(const TExpToken& Token) { return GetNativeValue<int32_t>(ValueBytes(Token)); }

double DoubleValue(const TExpToken& Token) { return GetNativeValue<double>(ValueBytes(Token)); }

double FiniteDoubleValue(const TExpToken& Token) {
  const double value = DoubleValue(Token);
  if (!std::isfinite(value)) RaiseFloatError(value);
  return value;
}

TCurrency CurrencyValue(const TExpToken& Token) {
  TNativeBCD image;
  std::memcpy(&image, ValueBytes(Token), sizeof(image));
  return NativeBCDToCurrency(image);
}

bool ValueIsZero(const TExpToken& Token) {
  const uint8_t* value = ValueBytes(Token);
  switch (Token.DataType()) {
    case dtInteger:
      return GetNativeValue<uint32_t>(value) == 0;
    case dtLargeInt:
      return GetNativeValue<uint64_t>(value) == 0;
    default:
      return GetNativeValue<uint16_t>(value) == 0;
  }
}

TOperandText::TOperandText(const TExpToken& Token) {
  if (Token.IsNull() || Token.Value() == nullptr || Token.DataSize() <= 0) return;
  const char* text = reinterpret_cast<const char*>(Token.Value());
  const size_t size = size_t(Token.DataSize());
  FLength = strnlen(text, size);
  // A length below size means a zero byte was found inside the buffer: 'abc' in 4 bytes gives 3
  // and is used in place, so the node must keep its buffer while this object is in use. In 3 bytes
  // it also gives 3, and the copy supplies the terminator.
  if (FLength < size) {
    FText = text;
  } else {
    FCopy.assign(text, FLength);
    FText = FCopy.c_str();
  }
}

void WriteBooleanResult(TExpToken& Result, bool Value) {
  EnsureDataSize(Result, 2);
  uint16_t stored = Value ? 0xFFFF : 0;
  if (Result.DataType() == dtBoolean) stored = NormalizeBoolean(stored);
  PutNativeValue<uint16_t>(Result.Value(), stored);
}

void WriteNullResult(TExpToken& Result) {
  // With the bytes zeroed, ValueIsZero, which ignores the NULL flag, finds a NULL result zero.
  if (Result.DataSize() > 0) std::memset(Result.Value(), 0, size_t(Result.DataSize()));
  Result.SetIsNull(true);
}

void WriteIntegerResult(TExpToken& Result, TInt128 Value) {
  // Compares in 128 bits before the cast narrows: 40000 for a SmallInt raises here instead of
  // wrapping to -25536.
  auto check = [&](auto Min, auto Max) {
    if (Value < TInt128(Min) || Value > TInt128(Max)) RaiseIntegerOverflow();
  };
  switch (Result.DataType()) {
    case dtSmallInt:
      check(INT16_MIN, INT16_MAX);
      EnsureDataSize(Result, 2);
      PutNativeValue<int16_t>(Result.Value(), int16_t(Value));
      break;
    case dtWord:
      check(0, UINT16_MAX);
      EnsureDataSize(Result, 2);
      PutNativeValue<uint16_t>(Result.Value(), uint16_t(Value));
      break;
    case dtInteger:
    case dtDate:
    case dtTime:
      check(INT32_MIN, INT32_MAX);
      EnsureDataSize(Result, 4);
      PutNativeValue<int32_t>(Result.Value(), int32_t(Value));
      break;
    case dtLargeInt:
      check(INT64_MIN, INT64_MAX);
      EnsureDataSize(Result, 8);
      PutNativeValue<int64_t>(Result.Value(), int64_t(Value));
      break;
    default:
      WriteNullResult(Result);
      break;
  }
}

void WriteDoubleResult(TExpToken& Result, long double Value) {
  // Narrowed before the test, because a long double can be finite yet too large for a double, and
  // only the narrowed value shows the infinity.
  const double value = double(Value);
  if (!std::isfinite(value)) RaiseFloatError(value);
  WriteDoubleBits(Result, value);
}

void WriteDoubleBits(TExpToken& Result, double Value) {
  EnsureDataSize(Result, 8);
  PutNativeValue<double>(Result.Value(), Value);
}

void WriteCurrencyResult(TExpToken& Result, TInt128 Count) {
  if (Count < INT64_MIN || Count > INT64_MAX) RaiseIntegerOverflow();
  TNativeBCD image;
  CurrencyToNativeBCD(Result.DataDecimals(), image, TCurrency(Count));
  EnsureDataSize(Result, int32_t(sizeof(image)));
  std::memcpy(Result.Value(), &image, sizeof(image));
}

void RaiseIntegerOverflow() { throw zplat::EArithmeticError(zplat::SIntegerOverflow); }

void RaiseFloatError(long double Value) {
  throw zplat::EArithmeticError(std::isnan(Value) ? zplat::SInvalidFloatingPointOperation
                                                  : zplat::SFloatingPointOverflow);
}

}  // namespace zeltim
