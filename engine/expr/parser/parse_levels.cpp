// The operator levels of the grammar: OR, AND, NOT, the sums and products and the signs,
// each left-associative over the level below it. Level 4, the predicates, has its own file.
#include <utility>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

TSubTree TExpressionGrammar::Level1(TParseOptions Options) {
  TSubTree left = Level2(Options);
  while (P.CheckTokenSymbol("OR")) {
    TSubTree node = OperatorOver(std::move(left), etBINARY, eoOR);
    node->SetDataType(dtBoolean);
    SetRight(node, Level2(Options - pmAllowAllFields));
    left = std::move(node);
  }
  return left;
}

TSubTree TExpressionGrammar::Level2(TParseOptions Options) {
  TSubTree left = Level3(Options);
  while (P.CheckTokenSymbol("AND")) {
    TSubTree node = OperatorOver(std::move(left), etBINARY, eoAND);
    node->SetDataType(dtBoolean);
    SetRight(node, Level3(Options - pmAllowAllFields));
    left = std::move(node);
  }
  return left;
}

TSubTree TExpressionGrammar::Level3(TParseOptions Options) {
  // NOT applies once: a second NOT in a row reaches the primaries as a field name.
  if (!P.CheckTokenSymbol("NOT")) return Level4(Options);
  P.MarkSaveToken();
  TSubTree node = NewNode(etUNARY, eoNOT);
  node->SetDataType(dtBoolean);
  P.NextToken();
  SetLeft(node, Level4(Options - pmAllowAllFields));
  return node;
}

TSubTree TExpressionGrammar::ArithmeticOperator(TSubTree Left, TExpOperator Op, bool Concatenation,
                                                TParseOptions Options) {
  // The type is provisional: the left operand's until the type checker decides.
  const uint8_t dataType = Left->DataType();
  TSubTree node = OperatorOver(std::move(Left), etBINARY, Op);
  node->SetDataType(dataType);
  // The two bars are two tokens; the node's literal is the first alone.
  if (Concatenation) P.ErrorIfNotSkipToken('|');
  SetRight(node, Op == eoADD || Op == eoSUB ? Level6(Options - pmAllowAllFields)
                                            : Level7(Options - pmAllowAllFields));
  return node;
}

TSubTree TExpressionGrammar::Level5(TParseOptions Options) {
  TSubTree left = Level6(Options);
  for (;;) {
    if (P.CheckToken('+')) {
      left = ArithmeticOperator(std::move(left), eoADD, false, Options);
    } else if (P.CheckToken('-')) {
      left = ArithmeticOperator(std::move(left), eoSUB, false, Options);
    } else if (P.CheckToken('|')) {
      left = ArithmeticOperator(std::move(left), eoADD, true, Options);
    } else {
      return left;
    }
  }
}

TSubTree TExpressionGrammar::Level6(TParseOptions Options) {
  TSubTree left = Level7(Options);
  for (;;) {
    if (P.CheckToken('*')) {
      left = ArithmeticOperator(std::move(left), eoMUL, false, Options);
    } else if (P.CheckToken('/')) {
      left = ArithmeticOperator(std::move(left), eoDIV, false, Options);
    } else if (P.CheckTokenSymbol("MOD")) {
      left = ArithmeticOperator(std::move(left), eoMOD, false, Options);
    } else {
      return left;
    }
  }
}

TSubTree TExpressionGrammar::Level7(TParseOptions Options) {
  const bool minus = P.CheckToken('-');
  if (!minus && !P.CheckToken('+')) return Level8(Options);
  // A sign applies once, to a primary: - -5 fails at the second sign.
  P.MarkSaveToken();
  TSubTree node = NewNode(etUNARY, minus ? eoMINUS : eoPLUS);
  P.NextToken();
  TSubTree operand = Level8(Options - pmAllowAllFields);
  node->SetTokenLiteral(node->TokenLiteral() + operand->TokenLiteral());
  node->SetDataType(operand->DataType());
  SetLeft(node, std::move(operand));
  return node;
}

}  // namespace zeltim
