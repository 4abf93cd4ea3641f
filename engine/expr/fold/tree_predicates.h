// What a tree contains: fields, constants, fields outside aggregates, aggregates, full-text
// searches and NOT operators. The optimizers and the SQL engine ask these before they move,
// fold or index a condition; each searches the places its comment names.
#pragma once

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// A field node (a sub-select counts as one) in a unary operand, either operand of etBINARY
// and etCOMPARE, or an argument of etEXTBINARY and etFUNC.
bool ContainsFieldToken(const TExpToken* ExpToken);
// A constant node, searched as ContainsFieldToken searches.
bool ContainsConstantToken(const TExpToken* ExpToken);
// A field node outside the arguments of the aggregates (SUM, RUNSUM, COUNT, MIN, MAX, AVG,
// STDDEV, LIST), which are not searched.
bool ContainsNonAggregateField(const TExpToken* ExpToken);
// An aggregate function node, in unary operands, etBINARY operands, etEXTBINARY arguments
// and the arguments of other functions; etCOMPARE nodes, which only prepared copies hold,
// are not searched.
bool ContainsAggregate(const TExpToken* ExpToken);
// A TEXTSEARCH node, in unary operands, etBINARY and etCOMPARE operands, etEXTBINARY
// arguments and the arguments of other functions.
bool ContainsTextSearch(const TExpToken* ExpToken);
// A unary NOT node, in etBINARY and etCOMPARE operands and etEXTBINARY and etFUNC
// arguments; a unary node answers only for itself, its operand is not searched.
bool ContainsNotOperator(const TExpToken* ExpToken);

// An etFUNC node of an aggregate.
bool IsAggregateToken(const TExpToken* ExpToken);

// A comparison of two operands (=, <>, >, <, >=, <=) still in its parsed form (etBINARY).
inline bool IsComparisonNode(const TExpToken* Node) {
  return Node->TokenType() == etBINARY && Node->TokenOperator() >= eoEQ &&
         Node->TokenOperator() <= eoLE;
}

}  // namespace zeltim
