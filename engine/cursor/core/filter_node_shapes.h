// The shapes of filter nodes that an index can answer, shared by the grading that marks them
// and the bitmap build that answers them, so both agree on which node names which field.
#pragma once

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

inline bool IsFieldToken(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType() == etFIELD;
}

inline bool IsConstantToken(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType() == etCONST;
}

// The field a node compares: the operand itself, or in a node that ignores case the field
// inside UPPER or LOWER with no other argument; nullptr for any other operand.
inline TExpToken* ComparedField(TExpToken* Operand, bool CaseInsensitive) {
  if (IsFieldToken(Operand)) return Operand;
  if (!CaseInsensitive || Operand == nullptr || Operand->TokenType() != etFUNC) return nullptr;
  if (Operand->TokenOperator() != eoUPPER && Operand->TokenOperator() != eoLOWER) return nullptr;
  if (Operand->ArgumentCount() != 1) return nullptr;
  TExpToken* argument = Operand->GetArgumentExpToken(0);
  return IsFieldToken(argument) ? argument : nullptr;
}

}  // namespace zeltim
