// The shapes of filter nodes that an index can answer, shared by the grading that marks them
// and the bitmap build that answers them, so both agree on which node names which field.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/expr/tree/exp_token.h"
#include "engine/storage/values/field_types.h"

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

// The search words and the field of TEXTSEARCH(words IN field) = TRUE with constant words:
// the only form the full-text index answers, since its search consults neither the operator
// nor the constant. Whether the field is text-indexed is the caller's question.
inline bool TextSearchTest(const TExpToken& Node, TExpToken*& Words, TExpToken*& Field) {
  const TExpToken* left = Node.LeftExpToken();
  const TExpToken* right = Node.RightExpToken();
  if (Node.TokenType() != etBINARY || Node.TokenOperator() != eoEQ || left == nullptr ||
      left->TokenType() != etFUNC || left->TokenOperator() != eoTEXTSEARCH ||
      !IsConstantToken(right) || left->ArgumentCount() < 2) {
    return false;
  }
  if (right->IsNull() || right->DataType() != dtBoolean || right->Value() == nullptr) return false;
  uint16_t truth = 0;
  std::memcpy(&truth, right->Value(), sizeof(truth));
  if (truth == 0) return false;
  Words = left->GetArgumentExpToken(0);
  Field = left->GetArgumentExpToken(1);
  return IsConstantToken(Words) && IsFieldToken(Field);
}

}  // namespace zeltim
