/*
 * Rewrites expression trees by relinking existing nodes; only AndExpTokens allocates one. Each
 * node is linked twice, from its parent's operand or argument slot and by its own upper link, so a
 * move must change both sides. Replace and HangsUnder look through the same slots, which lets
 * ExchangeExpTokens check both places before it changes either.
 */
#include "engine/expr/fold/tree_reshaping.h"

#include <utility>

#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

// Puts Replacement where ExpToken hangs under Parent; false when it does not hang there.
bool Replace(TExpToken* Parent, TExpToken* ExpToken, TExpToken* Replacement) {
  if (Parent == nullptr) return false;
  if (Parent->LeftExpToken() == ExpToken) {
    Parent->SetLeftExpToken(Replacement);
    return true;
  }
  if (Parent->RightExpToken() == ExpToken) {
    Parent->SetRightExpToken(Replacement);
    return true;
  }
  // Bound by reference so that the assignment below changes the parent's slot and not a copy of
  // the pointer.
  for (TExpToken*& argument : Parent->ArgumentExpTokens()) {
    if (argument == ExpToken) {
      argument = Replacement;
      return true;
    }
  }
  return false;
}

bool HangsUnder(const TExpToken* Parent, const TExpToken* ExpToken) {
  if (Parent == nullptr) return false;
  if (Parent->LeftExpToken() == ExpToken || Parent->RightExpToken() == ExpToken) return true;
  for (const TExpToken* argument : Parent->ArgumentExpTokens()) {
    if (argument == ExpToken) return true;
  }
  return false;
}

}  // namespace

// Mirrors the operator and does not negate it: < becomes >, not >=. Taken alone this changes what
// the comparison means, unless the operands are swapped too.
void ReverseCompareOperator(TExpToken* ExpToken) {
  if (ExpToken == nullptr) return;
  switch (ExpToken->TokenOperator()) {
    case eoLT:
      ExpToken->SetTokenOperator(eoGT);
      return;
    case eoGT:
      ExpToken->SetTokenOperator(eoLT);
      return;
    case eoLE:
      ExpToken->SetTokenOperator(eoGE);
      return;
    case eoGE:
      ExpToken->SetTokenOperator(eoLE);
      return;
    default:
      return;
  }
}

TExpToken* SwapOperandExpTokens(TExpToken* ExpToken) {
  if (ExpToken == nullptr) return nullptr;
  TExpToken* left = ExpToken->LeftExpToken();
  ExpToken->SetLeftExpToken(ExpToken->RightExpToken());
  ExpToken->SetRightExpToken(left);
  return ExpToken;
}

TExpToken* TransposeComparison(TExpToken* ExpToken) {
  ReverseCompareOperator(ExpToken);
  return SwapOperandExpTokens(ExpToken);
}

void ExchangeExpTokens(TExpToken* ExpToken1, TExpToken* ExpToken2) {
  if (ExpToken1 == nullptr || ExpToken2 == nullptr || ExpToken1 == ExpToken2) return;
  TExpToken* parent1 = ExpToken1->UpperExpToken();
  TExpToken* parent2 = ExpToken2->UpperExpToken();
  // Both places are checked before the first write, so a refusal leaves both trees untouched.
  if (!HangsUnder(parent1, ExpToken1) || !HangsUnder(parent2, ExpToken2)) return;
  // A marker keeps the first place while the second is filled, so one parent holding both
  // nodes cannot confuse the search.
  TExpToken marker;
  // For A and B under one parent the slots go from A,B to marker,B to marker,A to B,A. Writing B
  // first would give B,B, and the next search would hit the left slot and restore A,B.
  Replace(parent1, ExpToken1, &marker);
  Replace(parent2, ExpToken2, ExpToken1);
  Replace(parent1, &marker, ExpToken2);
  ExpToken1->SetUpperExpToken(parent2);
  ExpToken2->SetUpperExpToken(parent1);
}

void AndExpTokens(TExpToken*& Tree, TExpToken* Condition) {
  if (Tree == nullptr) {
    Tree = Condition;
    return;
  }
  auto* node = new TExpToken;
  node->SetTokenType(etBINARY);
  node->SetTokenOperator(eoAND);
  node->SetTokenLiteral("AND");
  node->SetDataType(dtBoolean);
  node->SetDataSize(2);
  // Read before Tree's own link is redirected below. The parent's downward pointer changes only
  // when Tree refers to that very slot.
  node->SetUpperExpToken(Tree->UpperExpToken());
  node->SetLeftExpToken(Tree);
  node->SetRightExpToken(Condition);
  Tree->SetUpperExpToken(node);
  if (Condition != nullptr) Condition->SetUpperExpToken(node);
  Tree = node;
}

}  // namespace zeltim
