// Reordering the AND chains of a graded tree so that the cheapest operand comes first: every
// later operand then only examines the records the earlier ones left.
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

namespace {

bool IsAndNode(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType() == etBINARY && Token->TokenOperator() == eoAND;
}

}  // namespace

TExpToken* TDataCursor::CompareCosts(TExpToken* LeftToken, TExpToken* RightToken, bool UseCosts) {
  const TOptimizeLevel left = LeftToken->OptimizeLevel();
  const TOptimizeLevel right = RightToken->OptimizeLevel();
  if (UseCosts && LeftToken->OptimizeCost() != RightToken->OptimizeCost()) {
    // A cheaper scan never goes ahead of an index answer.
    const bool cheaper = RightToken->OptimizeCost() < LeftToken->OptimizeCost();
    if (cheaper && (right != olNone || left == olNone)) return RightToken;
    return LeftToken;
  }
  if ((left == olNone && right != olNone) || (left == olPartial && right == olFull)) {
    return RightToken;
  }
  return LeftToken;
}

TExpToken* TDataCursor::GetSmallestCost(TExpToken* UpperToken, TExpToken* NextToken,
                                        bool UseCosts) {
  if (NextToken == nullptr) return nullptr;
  NextToken->SetUpperExpToken(UpperToken);
  NextToken->SetLevel(UpperToken != nullptr ? UpperToken->Level() + 1 : 1);
  if (!IsAndNode(NextToken)) return NextToken;
  TExpToken* left = GetSmallestCost(NextToken, NextToken->LeftExpToken(), UseCosts);
  TExpToken* right = GetSmallestCost(NextToken, NextToken->RightExpToken(), UseCosts);
  if (left == nullptr) return right;
  if (right == nullptr) return left;
  return CompareCosts(left, right, UseCosts);
}

bool TDataCursor::RewriteExpression(TExpToken* NextToken, bool UseCosts) {
  if (NextToken == nullptr) return false;
  NextToken->SetLevel(1);
  if (!IsAndNode(NextToken)) return false;
  TExpToken* left = GetSmallestCost(NextToken, NextToken->LeftExpToken(), UseCosts);
  TExpToken* right = GetSmallestCost(NextToken, NextToken->RightExpToken(), UseCosts);
  if (left == nullptr || right == nullptr) return false;
  bool changed = false;
  if (CompareCosts(left, right, UseCosts) == left) {
    // The cheapest lies on the left but deeper than the right side's cheapest: the two
    // change places, and the sides change so that it stays on the left.
    if (right->Level() < left->Level()) {
      ExchangeExpTokens(left, right);
      SwapOperandExpTokens(NextToken);
      changed = true;
    }
  } else {
    if (left->Level() < right->Level()) {
      ExchangeExpTokens(left, right);
    } else {
      SwapOperandExpTokens(NextToken);
    }
    changed = true;
  }
  const bool leftChanged = RewriteExpression(NextToken->LeftExpToken(), UseCosts);
  const bool rightChanged = RewriteExpression(NextToken->RightExpToken(), UseCosts);
  return changed || leftChanged || rightChanged;
}

}  // namespace zeltim
