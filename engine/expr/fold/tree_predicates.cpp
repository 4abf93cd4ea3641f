/*
 * Answers yes-or-no questions about an expression tree with one depth-first walk, Search, which
 * stops at the first hit. A test names the wanted node and a TSearchRule closes some kinds of
 * children. The test runs on a node before the rule is consulted, so a closed node can itself be
 * found and only what lies below it stays hidden. A null tree contains nothing.
 */
#include "engine/expr/fold/tree_predicates.h"

#include "engine/expr/verify/expression_verifier.h"

namespace zeltim {
namespace {

// Which children of a node a search enters.
struct TSearchRule {
  bool UnaryOperand = true;
  bool CompareOperands = true;
  bool FunctionArguments = true;
  bool AggregateArguments = true;
};

template <typename TFound>
bool Search(const TExpToken* ExpToken, const TSearchRule& Rule, TFound Found) {
  if (ExpToken == nullptr) return false;
  if (Found(*ExpToken)) return true;
  switch (ExpToken->TokenType()) {
    case etUNARY:
      return Rule.UnaryOperand && Search(ExpToken->LeftExpToken(), Rule, Found);
    case etCOMPARE:
      if (!Rule.CompareOperands) return false;
      [[fallthrough]];
    case etBINARY:
      return Search(ExpToken->LeftExpToken(), Rule, Found) ||
             Search(ExpToken->RightExpToken(), Rule, Found);
    case etFUNC:
      if (!Rule.FunctionArguments) return false;
      // In SUM(Qty) + Price, searched for fields with aggregate arguments closed, Qty is passed
      // over here and Price still gives true.
      if (!Rule.AggregateArguments && IsAggregateToken(ExpToken)) return false;
      [[fallthrough]];
    case etEXTBINARY:
      for (const TExpToken* argument : ExpToken->ArgumentExpTokens()) {
        if (Search(argument, Rule, Found)) return true;
      }
      return false;
    // Any kind without a case above counts as a leaf: it is tested itself, but children it might
    // hold are not seen.
    default:
      return false;
  }
}

constexpr TSearchRule EVERYWHERE{};
constexpr TSearchRule OUTSIDE_AGGREGATES{.AggregateArguments = false};
constexpr TSearchRule OUTSIDE_COMPARES_AND_AGGREGATES{.CompareOperands = false,
                                                      .AggregateArguments = false};
constexpr TSearchRule PAST_UNARY_NODES{.UnaryOperand = false};

bool IsKind(const TExpToken& ExpToken, TExpTokenType Kind) { return ExpToken.TokenType() == Kind; }

}  // namespace

bool IsAggregateToken(const TExpToken* ExpToken) {
  if (ExpToken == nullptr || ExpToken->TokenType() != etFUNC) return false;
  const TExpOperator op = ExpToken->TokenOperator();
  // The range test relies on the operators from eoSUM to eoSTDDEV standing together in the
  // enumeration with nothing but aggregates between them; eoLIST is compared on its own.
  return (op >= eoSUM && op <= eoSTDDEV) || op == eoLIST;
}

bool ContainsFieldToken(const TExpToken* ExpToken) {
  return Search(ExpToken, EVERYWHERE, [](const TExpToken& Node) { return IsKind(Node, etFIELD); });
}

bool ContainsConstantToken(const TExpToken* ExpToken) {
  return Search(ExpToken, EVERYWHERE, [](const TExpToken& Node) { return IsKind(Node, etCONST); });
}

bool ContainsNonAggregateField(const TExpToken* ExpToken) {
  return Search(ExpToken, OUTSIDE_AGGREGATES,
                [](const TExpToken& Node) { return IsKind(Node, etFIELD); });
}

bool ContainsAggregate(const TExpToken* ExpToken) {
  return Search(ExpToken, OUTSIDE_COMPARES_AND_AGGREGATES,
                [](const TExpToken& Node) { return IsAggregateToken(&Node); });
}

bool ContainsTextSearch(const TExpToken* ExpToken) {
  return Search(ExpToken, EVERYWHERE,
                [](const TExpToken& Node) { return IsTextSearchToken(&Node); });
}

bool ContainsNotOperator(const TExpToken* ExpToken) {
  // NOT directly under a unary minus gives false, because the minus fails the test and its operand
  // is closed.
  return Search(ExpToken, PAST_UNARY_NODES, [](const TExpToken& Node) {
    return Node.TokenType() == etUNARY && Node.TokenOperator() == eoNOT;
  });
}

}  // namespace zeltim
