// Builds small expression trees by hand for the tests of the tree routines, with the kinds,
// operators and literals the parser gives them.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/expr/tree/exp_token.h"

namespace zeltim::test {

inline TExpToken* Node(TExpTokenType Kind, TExpOperator Op, const std::string& Literal,
                       int32_t Line = 1, int32_t Column = 1) {
  auto* node = new TExpToken;
  node->SetTokenType(Kind);
  node->SetTokenOperator(Op);
  node->SetTokenLiteral(Literal);
  node->SetLine(Line);
  node->SetColumn(Column);
  return node;
}

inline TExpToken* Field(const std::string& Name, int32_t Line = 1, int32_t Column = 1) {
  TExpToken* node = Node(etFIELD, eoNOTDEFINED, Name, Line, Column);
  node->SetFieldName(Name);
  return node;
}

inline TExpToken* Const(const std::string& Literal) { return Node(etCONST, eoNOTDEFINED, Literal); }

inline TExpToken* Binary(TExpOperator Op, const std::string& Literal, TExpToken* Left,
                         TExpToken* Right) {
  TExpToken* node = Node(etBINARY, Op, Literal);
  node->SetLeftExpToken(Left);
  node->SetRightExpToken(Right);
  return node;
}

// A sign's literal holds the operand's literal, as the parser makes it.
inline TExpToken* Unary(TExpOperator Op, const std::string& Literal, TExpToken* Operand) {
  const bool sign = Op == eoMINUS || Op == eoPLUS;
  TExpToken* node = Node(etUNARY, Op, sign ? Literal + Operand->TokenLiteral() : Literal);
  node->SetLeftExpToken(Operand);
  return node;
}

inline TExpToken* WithArguments(TExpTokenType Kind, TExpOperator Op, const std::string& Literal,
                                std::initializer_list<TExpToken*> Arguments) {
  TExpToken* node = Node(Kind, Op, Literal);
  int32_t index = 0;
  for (TExpToken* argument : Arguments) node->SetArgumentExpToken(index++, argument);
  return node;
}

}  // namespace zeltim::test
