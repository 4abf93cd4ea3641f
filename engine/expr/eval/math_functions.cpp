// The mathematical functions, PI and RAND. They compute in extended precision and store a
// double. A result that is no finite double raises EArithmeticError (an invalid operation for
// a value that is not a number, an overflow for an infinity), except for ACOS, ASIN, COT,
// EXP, LOG and LOG10, whose failures (ACOS(2), LOG(0), EXP(1000)) give NULL.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/expr/eval/argument_values.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/number_arguments.h"
#include "engine/expr/eval/operator_values.h"
#include "platform/rtl/random_numbers.h"

namespace zeltim {
namespace {

constexpr long double PI_EXTENDED = std::numbers::pi_v<long double>;

bool FailureIsNull(TExpOperator Operator) {
  switch (Operator) {
    case eoACOS:
    case eoASIN:
    case eoCOT:
    case eoEXP:
    case eoLOG:
    case eoLOG10:
      return true;
    default:
      return false;
  }
}

long double ComputeOne(TExpOperator Operator, long double X) {
  switch (Operator) {
    case eoACOS:
      return std::acos(X);
    case eoASIN:
      return std::asin(X);
    case eoATAN:
      return std::atan(X);
    case eoCOS:
      return std::cos(X);
    case eoCOT:
      return std::cos(X) / std::sin(X);
    case eoDEGREES:
      return X * 180.0L / PI_EXTENDED;
    case eoEXP:
      return std::exp(X);
    case eoLOG:
      return std::log(X);
    case eoLOG10:
      return std::log10(X);
    case eoRADIANS:
      return X * PI_EXTENDED / 180.0L;
    case eoSIN:
      return std::sin(X);
    case eoSQRT:
      return std::sqrt(X);
    case eoTAN:
      return std::tan(X);
    default:
      return 0.0L;
  }
}

// The result rounded to a double; what is no finite double raises or, for the functions that
// answer failure with NULL, makes the node NULL.
void WriteComputed(TExpToken& Token, long double Value) {
  const double value = static_cast<double>(Value);
  if (!std::isfinite(value) && FailureIsNull(Token.TokenOperator())) {
    WriteNullResult(Token);
  } else {
    WriteDoubleResult(Token, value);
  }
}

// ATAN2(y, x) and POWER(x TO y): NULL when either argument is.
void EvaluateTwo(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken* first = EvaluateArgumentSlot(Token, 0, Context);
  const TExpToken* second = EvaluateArgumentSlot(Token, 1, Context);
  if (IsNullArgument(first) || IsNullArgument(second)) {
    WriteNullResult(Token);
    return;
  }
  const long double a = ValueAsFloat(*first), b = ValueAsFloat(*second);
  WriteComputed(Token, Token.TokenOperator() == eoATAN2 ? std::atan2(a, b) : std::pow(a, b));
}

// RAND: a double in [0, 1) without an argument or with a NULL one; else a whole number from
// 0 to n - 1 as a double, 0 when n is below 1. A LargeInt n is held to 32 bits rather than
// cut to its low bits, so RAND(RANGE 4294967297) is not RAND(RANGE 1).
void EvaluateRand(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken* range = EvaluateArgumentSlot(Token, 0, Context);
  if (IsNullArgument(range)) {
    WriteDoubleBits(Token, zplat::RandomFloat());
    return;
  }
  const int64_t n = CountValue(*range);
  WriteDoubleBits(Token, zplat::RandomInteger(static_cast<int32_t>(n)));
}

}  // namespace

void EvaluateMathFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    case eoPI:
      WriteDoubleBits(Token, std::numbers::pi);
      return;
    case eoRAND:
      EvaluateRand(Token, Context);
      return;
    case eoATAN2:
    case eoPOWER:
      EvaluateTwo(Token, Context);
      return;
    default:
      break;
  }
  const TExpToken* argument = EvaluateArgumentSlot(Token, 0, Context);
  if (IsNullArgument(argument)) {
    WriteNullResult(Token);
    return;
  }
  WriteComputed(Token, ComputeOne(Token.TokenOperator(), ValueAsFloat(*argument)));
}

}  // namespace zeltim
