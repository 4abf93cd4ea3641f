// Small rewrites of a condition in place, for the optimizers and the SQL engine: mirror a
// comparison, swap its operands, move two sub-trees, chain conditions with AND.
#pragma once

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// < and > exchange, <= and >= exchange; every other operator stays.
void ReverseCompareOperator(TExpToken* ExpToken);
// Exchanges the left and right operands; answers the token.
TExpToken* SwapOperandExpTokens(TExpToken* ExpToken);
// ReverseCompareOperator then SwapOperandExpTokens: 5 < Qty becomes Qty > 5 and back.
TExpToken* TransposeComparison(TExpToken* ExpToken);
// Each of the two sub-trees takes the other's place under the other's parent (as operand or
// argument, whichever it was) and its parent link follows. Nothing happens when either has
// no parent or is not found under it.
void ExchangeExpTokens(TExpToken* ExpToken1, TExpToken* ExpToken2);
// Tree := Condition when Tree is empty, else a new AND node (Boolean) of Tree and Condition,
// whose operands link to it.
void AndExpTokens(TExpToken*& Tree, TExpToken* Condition);

}  // namespace zeltim
