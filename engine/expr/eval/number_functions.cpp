// ABS, ROUND, TRUNCATE, MOD, SIGN, CEILING and FLOOR: the functions that keep or make whole
// numbers, each in the type the type checker gave its node.
#include <cmath>

#include "engine/expr/eval/argument_values.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/number_arguments.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "engine/storage/values/rounding.h"

namespace zeltim {
namespace {

// The absolute value in the argument's own type. The most negative value of a width has no
// absolute value in it and raises EArithmeticError, as minus does.
void AbsoluteValue(const TExpToken& Argument, TExpToken& Result) {
  switch (Argument.DataType()) {
    case dtSmallInt:
    case dtInteger:
    case dtLargeInt:
    case dtWord: {
      const TInt128 value = IntegerValue(Argument);
      WriteIntegerResult(Result, value < 0 ? -value : value);
      break;
    }
    case dtFloat:
      // Only the sign changes, so no value can fail.
      WriteDoubleBits(Result, std::fabs(DoubleValue(Argument)));
      break;
    case dtBCD: {
      const TInt128 count = CurrencyValue(Argument);
      WriteCurrencyResult(Result, count < 0 ? -count : count);
      break;
    }
    default:
      WriteNullResult(Result);
      break;
  }
}

// ROUND and TRUNCATE to Decimals places. Integers have no places to lose.
void RoundValue(bool Truncate, uint8_t Decimals, const TExpToken& Argument, TExpToken& Result) {
  switch (Argument.DataType()) {
    case dtSmallInt:
    case dtInteger:
    case dtLargeInt:
    case dtWord:
      WriteIntegerResult(Result, IntegerValue(Argument));
      break;
    case dtFloat: {
      const long double value = DoubleValue(Argument);
      WriteDoubleResult(Result, Truncate ? TruncateFloatDecimals(Decimals, value)
                                         : RoundFloatDecimals(Decimals, value));
      break;
    }
    case dtBCD: {
      const TCurrency count = CurrencyValue(Argument);
      WriteCurrencyResult(Result, Truncate ? TruncateCurrencyDecimals(Decimals, count)
                                           : RoundCurrencyDecimals(Decimals, count));
      break;
    }
    default:
      WriteNullResult(Result);
      break;
  }
}

void EvaluateRound(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken* argument = EvaluateArgumentSlot(Token, 0, Context);
  if (IsNullArgument(argument)) {
    WriteNullResult(Token);
    return;
  }
  // The places are read as an unsigned byte: what lies outside 0..255 keeps its low bits,
  // and the rounding routines take more than 20 places as 20.
  uint8_t decimals = 0;
  if (const TExpToken* places = EvaluateArgumentSlot(Token, 1, Context)) {
    decimals = static_cast<uint8_t>(IntegerValue(*places));
  }
  RoundValue(Token.TokenOperator() == eoTRUNCATE, decimals, *argument, Token);
}

void EvaluateMod(TExpToken& Token, const TEvaluationContext& Context) {
  static const TExpToken missing;
  const TExpToken* left = EvaluateArgumentSlot(Token, 0, Context);
  const TExpToken* right = EvaluateArgumentSlot(Token, 1, Context);
  EvaluateBinaryOperator(eoMOD, left != nullptr ? *left : missing,
                         right != nullptr ? *right : missing, Token, Context.LocaleID);
}

}  // namespace

void EvaluateNumberFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    case eoROUND:
    case eoTRUNCATE:
      EvaluateRound(Token, Context);
      return;
    case eoMOD:
      EvaluateMod(Token, Context);
      return;
    default:
      break;
  }
  const TExpToken* argument = EvaluateArgumentSlot(Token, 0, Context);
  if (IsNullArgument(argument)) {
    WriteNullResult(Token);
    return;
  }
  switch (Token.TokenOperator()) {
    case eoABS:
      AbsoluteValue(*argument, Token);
      break;
    case eoSIGN: {
      const long double value = ValueAsFloat(*argument);
      // A value that is not a number has no sign: the invalid operation.
      if (std::isnan(value)) RaiseFloatError(value);
      WriteIntegerResult(Token, value > 0 ? 1 : value < 0 ? -1 : 0);
      break;
    }
    case eoCEILING:
    case eoFLOOR: {
      // In 64 bits, the width of the LargeInt result, and never past it unchecked.
      const long double value = ValueAsFloat(*argument);
      WriteIntegerResult(
          Token,
          CheckedInt64(Token.TokenOperator() == eoCEILING ? std::ceil(value) : std::floor(value)));
      break;
    }
    default:
      break;
  }
}

}  // namespace zeltim
