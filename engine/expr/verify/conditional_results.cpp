// The result type of IF, IFNULL, NULLIF, COALESCE and CASE: their results must stand for each
// other, one must be non-NULL, and the node takes a type that holds every one of them.
#include <algorithm>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_rules.h"

namespace zeltim {

namespace {

struct TResultType {
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  int32_t DataSize = 0;
  uint8_t DataDecimals = 0;
};

TResultType TypeOf(const TExpToken& Token) {
  return {Token.DataType(), Token.SubType(), Token.DataSize(), Token.DataDecimals()};
}

bool IsMemo(const TResultType& Type) { return Type.DataType == dtBlob && Type.SubType == stMemo; }

// The type that holds values of both: no branch may lose digits, range or text.
TResultType Widen(const TResultType& Held, const TResultType& Next) {
  if (Next.DataType == 0) return Held;
  if (Held.DataType == 0) return Next;
  if (IsMemo(Held) != IsMemo(Next)) return IsMemo(Held) ? Held : Next;
  const bool held_whole = Held.DataType == dtBoolean || INTEGER_TYPES.Contains(Held.DataType);
  const bool next_whole = Next.DataType == dtBoolean || INTEGER_TYPES.Contains(Next.DataType);
  if (held_whole && next_whole && Held.DataType != Next.DataType) {
    if (Held.DataType == dtBoolean) return Next;
    if (Next.DataType == dtBoolean) return Held;
    const auto pair = [&](uint8_t A, uint8_t B) {
      return (Held.DataType == A && Next.DataType == B) ||
             (Held.DataType == B && Next.DataType == A);
    };
    if (pair(dtSmallInt, dtWord)) return {dtInteger, stNone, 4, 0};
  }
  if (Held.DataType == dtLargeInt && Next.DataType == dtFloat) return Next;
  if (Held.DataType == dtFloat && Next.DataType == dtLargeInt) return Held;
  if (Next.DataSize > Held.DataSize || Next.DataDecimals > Held.DataDecimals) return Next;
  return Held;
}

}  // namespace

void TExpressionVerifier::CheckNonNullArguments(const std::string& Name, int32_t FirstIndex,
                                                TExpToken* ExpToken, int32_t EndIndex) {
  std::vector<TExpToken*> listed;
  const int32_t end = EndIndex < 0 ? ExpToken->ArgumentCount() : EndIndex;
  for (int32_t i = FirstIndex; i < end; ++i) {
    // An empty slot is an absent argument.
    if (TExpToken* argument = ExpToken->GetArgumentExpToken(i)) listed.push_back(argument);
  }
  if (listed.empty()) return;
  if (std::all_of(listed.begin(), listed.end(), [](TExpToken* T) { return T->IsNull(); })) {
    GeneralError(listed.front(), "At least one of the " + Name + " expression " +
                                     "arguments must be a non-NULL value");
  }
  for (size_t i = 0; i + 1 < listed.size(); ++i) {
    VerifyDateTimeLiteral(listed[i], listed[i + 1]);
    VerifyDateTimeLiteral(listed[i + 1], listed[i]);
    CheckArgumentTypes(listed[i], listed[i + 1], true);
  }
  TResultType result = TypeOf(*listed.front());
  for (TExpToken* argument : listed) result = Widen(result, TypeOf(*argument));
  ExpToken->SetDataType(result.DataType);
  ExpToken->SetSubType(result.SubType);
  ExpToken->SetDataSize(result.DataSize);
  ExpToken->SetDataDecimals(result.DataDecimals);
  TransformBooleanToken(ExpToken);
}

}  // namespace zeltim
