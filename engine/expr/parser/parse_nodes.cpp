// Making the grammar's nodes and hanging subtrees under them within the depth limit.
#include <algorithm>
#include <cstring>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"

namespace zeltim {

// The tree starts at depth 1, a lone node; SetLeft, SetRight and AddArgument raise that as
// operands arrive.
TSubTree TExpressionGrammar::NewNode(TExpTokenType Kind, TExpOperator Op) {
  TSubTree node(P.GetNewExpToken(), 1);
  node->SetTokenType(Kind);
  node->SetTokenOperator(Op);
  return node;
}

TSubTree TExpressionGrammar::NewConstant(uint8_t DataType, const void* Value, int32_t DataSize) {
  TSubTree node = NewNode(etCONST, eoNOTDEFINED);
  node->SetDataType(DataType);
  // Sizes the value buffer, so it has to come before the copy: a value larger than the default
  // buffer would otherwise overrun it.
  node->SetDataSize(DataSize);
  if (DataSize > 0) std::memcpy(node->Value(), Value, static_cast<size_t>(DataSize));
  return node;
}

void TExpressionGrammar::CheckDepth(int64_t Depth) {
  // A depth of 1024 still passes; 1025 fails.
  if (Depth > MAX_TREE_DEPTH) P.InvalidExpressionError(false);
}

void TExpressionGrammar::SetLeft(TSubTree& Node, TSubTree Operand) {
  // Checked while Operand still owns its tree, so a failure leaves Node unchanged. The maximum
  // below keeps the deeper side: a left operand 3 deep makes Node 4 deep, and a right one 1 deep
  // leaves it at 4.
  CheckDepth(int64_t{Operand.Depth()} + 1);
  Node.SetDepth(std::max(Node.Depth(), Operand.Depth() + 1));
  Node->SetLeftExpToken(Operand.Release());
}

void TExpressionGrammar::SetRight(TSubTree& Node, TSubTree Operand) {
  CheckDepth(int64_t{Operand.Depth()} + 1);
  Node.SetDepth(std::max(Node.Depth(), Operand.Depth() + 1));
  Node->SetRightExpToken(Operand.Release());
}

void TExpressionGrammar::AddArgument(TSubTree& Node, TSubTree Argument) {
  CheckDepth(int64_t{Argument.Depth()} + 1);
  Node.SetDepth(std::max(Node.Depth(), Argument.Depth() + 1));
  // The slot exists before the argument is handed over, so a failing allocation frees it.
  std::vector<TExpToken*>& arguments = Node->ArgumentExpTokens();
  arguments.push_back(nullptr);
  arguments.back() = Argument.Release();
}

TSubTree TExpressionGrammar::OperatorOver(TSubTree Left, TExpTokenType Kind, TExpOperator Op) {
  P.CheckNotAllFields(Left.Get());
  // The mark is set while the operator is the current token; NextToken comes last and leaves the
  // parser on the first token of the right operand.
  P.MarkSaveToken();
  TSubTree node = NewNode(Kind, Op);
  SetLeft(node, std::move(Left));
  P.NextToken();
  return node;
}

}  // namespace zeltim
