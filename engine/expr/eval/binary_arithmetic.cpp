// The arithmetic operators + - * / MOD: the NULL rule, concatenation of texts, and the
// dispatch to the rules for numbers and for dates and times.
#include <cstring>

#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"

namespace zeltim {
namespace {

// The left text followed by the right one. A result smaller than both texts grows, so no
// character is lost; the bytes after the terminator are zero.
void Concatenate(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const TOperandText left(Left), right(Right);
  const size_t length = left.Length() + right.Length();
  if (size_t(Result.DataSize()) < length + 1) Result.SetDataSize(int32_t(length + 1));
  char* target = reinterpret_cast<char*>(Result.Value());
  std::memcpy(target, left.Text(), left.Length());
  std::memcpy(target + left.Length(), right.Text(), right.Length());
  std::memset(target + length, 0, size_t(Result.DataSize()) - length);
  Result.SetIsNull(false);
}

}  // namespace

void EvaluateArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result) {
  if (IsTextType(Left.DataType()) || IsTextType(Right.DataType())) {
    // Concatenation reads NULL texts as empty and is never NULL itself.
    if (Operator == eoADD && IsTextType(Left.DataType()) && IsTextType(Right.DataType()) &&
        IsTextType(Result.DataType())) {
      Concatenate(Left, Right, Result);
    } else {
      WriteNullResult(Result);
    }
    return;
  }
  if (Left.IsNull() || Right.IsNull() ||
      !(EvaluateNumberArithmetic(Operator, Left, Right, Result) ||
        EvaluateTemporalArithmetic(Operator, Left, Right, Result))) {
    WriteNullResult(Result);
  }
}

}  // namespace zeltim
