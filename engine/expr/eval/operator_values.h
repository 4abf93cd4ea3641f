// Operand values read in place from a node's value buffer in the native form of its data
// type, and results written into the result node's buffer: the shared vocabulary of the
// operator steps. Nothing here allocates except a text without a terminator in its size.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/tree/exp_token.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

// 128-bit integers hold every exact intermediate of integer and currency arithmetic.
using TInt128 = __int128;

inline bool IsIntegerType(uint8_t DataType) {
  return DataType == dtSmallInt || DataType == dtInteger || DataType == dtWord ||
         DataType == dtLargeInt;
}
inline bool IsTextType(uint8_t DataType) { return DataType == dtString || DataType == dtBlob; }
inline bool IsBytesType(uint8_t DataType) { return DataType == dtBytes || DataType == dtVarBytes; }

// The node's value bytes; a node whose buffer was released reads as zeros.
const uint8_t* ValueBytes(const TExpToken& Token);

// SmallInt, Integer and LargeInt signed, Word unsigned; any other type 0.
int64_t IntegerValue(const TExpToken& Token);
// The 32-bit value of a Date (day number) or Time (milliseconds of the day).
int32_t Int32Value(const TExpToken& Token);
// The double of a Float or Timestamp.
double DoubleValue(const TExpToken& Token);
// The same for arithmetic: EArithmeticError when it is not finite, as no result can come of it.
double FiniteDoubleValue(const TExpToken& Token);
// The currency count of a BCD image. A malformed image raises the conversion error.
TCurrency CurrencyValue(const TExpToken& Token);
// Whether the value is zero in its own width: 16 bits for Boolean, SmallInt and Word (and for
// a node of no type), 32 for Integer, 64 for LargeInt.
bool ValueIsZero(const TExpToken& Token);

// The text of a String or BLOB node: up to its first zero byte but never past its DataSize;
// a NULL node reads as the empty text. Text() is always zero-terminated: the node's own
// bytes when the terminator lies within DataSize, else a copy.
class TOperandText {
 public:
  explicit TOperandText(const TExpToken& Token);
  TOperandText(const TOperandText&) = delete;
  TOperandText& operator=(const TOperandText&) = delete;

  const char* Text() const { return FText; }
  size_t Length() const { return FLength; }

 private:
  const char* FText = "";
  size_t FLength = 0;
  std::string FCopy;
};

// Result writers. Each clears the result's NULL flag and makes sure its DataSize holds the
// native width (a larger DataSize keeps its bytes past the value).
// A Boolean from -1 (true) or 0; stored through NormalizeBoolean when the result is Boolean.
void WriteBooleanResult(TExpToken& Result, bool Value);
// NULL with every one of the DataSize value bytes zero.
void WriteNullResult(TExpToken& Result);
// The exact value in the result's integer type (SmallInt, Integer, Word or LargeInt) or as
// a Date or Time; EArithmeticError when it leaves the type's range.
void WriteIntegerResult(TExpToken& Result, TInt128 Value);
// A double; EArithmeticError when it is not finite (an overflow or an invalid operation).
void WriteDoubleResult(TExpToken& Result, long double Value);
// A double as it is, whatever its value.
void WriteDoubleBits(TExpToken& Result, double Value);
// A currency count stored with the result's DataDecimals; EArithmeticError when it leaves
// the signed 64-bit range.
void WriteCurrencyResult(TExpToken& Result, TInt128 Count);

// Raises EArithmeticError with the message for an integer or currency result out of range.
[[noreturn]] void RaiseIntegerOverflow();
// Raises EArithmeticError for a double that is not finite: overflow for an infinity, the
// invalid operation for a value that is not a number.
[[noreturn]] void RaiseFloatError(long double Value);

}  // namespace zeltim
