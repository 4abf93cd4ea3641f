// The recursive-descent grammar behind TExpressionParser's parse routines, one object per
// call of a routine. Trees under construction travel as TSubTree, which owns the tree and
// knows its depth, so every error frees what was made and no tree grows past the limits.
// Internal to the parser area.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"

namespace zeltim {

// A tree under construction: freed unless Release hands it on. A lone node is 1 deep.
class TSubTree {
 public:
  TSubTree() = default;
  TSubTree(TExpToken* Tree, int32_t Depth) : FTree(Tree), FDepth(Depth) {}
  TSubTree(TSubTree&& Other) noexcept
      : FTree(std::exchange(Other.FTree, nullptr)), FDepth(Other.FDepth) {}
  TSubTree& operator=(TSubTree&& Other) noexcept {
    if (this != &Other) {
      FreeExpTokens(FTree);
      FTree = std::exchange(Other.FTree, nullptr);
      FDepth = Other.FDepth;
    }
    return *this;
  }
  ~TSubTree() { FreeExpTokens(FTree); }

  TExpToken* Get() const { return FTree; }
  TExpToken* operator->() const { return FTree; }
  int32_t Depth() const { return FDepth; }
  void SetDepth(int32_t Value) { FDepth = Value; }
  TExpToken* Release() { return std::exchange(FTree, nullptr); }

 private:
  TExpToken* FTree = nullptr;
  int32_t FDepth = 0;
};

class TExpressionGrammar {
 public:
  explicit TExpressionGrammar(TExpressionParser& Parser) : P(Parser) {}

  TSubTree Level1(TParseOptions Options);
  TSubTree Level2(TParseOptions Options);
  TSubTree Level3(TParseOptions Options);
  TSubTree Level4(TParseOptions Options);
  TSubTree Level5(TParseOptions Options);
  TSubTree Level6(TParseOptions Options);
  TSubTree Level7(TParseOptions Options);
  TSubTree Level8(TParseOptions Options);
  // Reads a data type into FieldToken; ArgumentDepth becomes the depth of its length and
  // scale arguments (0 without them).
  bool DataType(TExpToken& FieldToken, TParseOptions Options, bool IgnoreMissing,
                int32_t& ArgumentDepth);

 private:
  // Nodes (parse_nodes.cpp). NewNode makes a node at the saved token.
  TSubTree NewNode(TExpTokenType Kind, TExpOperator Op);
  TSubTree NewConstant(uint8_t DataType, const void* Value, int32_t DataSize);
  // Refuses a tree deeper than the limit, at the current token.
  void CheckDepth(int64_t Depth);
  // Hang a subtree under Node, which grows as deep as it then is.
  void SetLeft(TSubTree& Node, TSubTree Operand);
  void SetRight(TSubTree& Node, TSubTree Operand);
  void AddArgument(TSubTree& Node, TSubTree Argument);
  // At a one-token operator: checks Left, makes the node over it and reads past the operator.
  TSubTree OperatorOver(TSubTree Left, TExpTokenType Kind, TExpOperator Op);

  // Levels (parse_levels.cpp).
  TSubTree ArithmeticOperator(TSubTree Left, TExpOperator Op, bool Concatenation,
                              TParseOptions Options);

  // Predicates of level 4 (parse_predicates.cpp).
  TSubTree Comparison(TSubTree Left, TParseOptions Options);
  TSubTree NotPredicate(TSubTree Left, TParseOptions Options);
  TSubTree IsNullPredicate(TSubTree Left, TParseOptions Options);
  // At BETWEEN, LIKE or IN with the predicate node made.
  TSubTree ExtendedPredicate(TSubTree Node, TSubTree Left, TParseOptions Options);
  TSubTree SubSelect();

  // Primaries (parse_primaries.cpp).
  TSubTree FieldReference(TParseOptions Options);
  TSubTree StringConstant();
  TSubTree CharacterConstant();
  TSubTree NumberConstant();
  TSubTree Parameter(TParseOptions Options);
  TSubTree Identifier(TParseOptions Options);

  // Function words (parse_functions.cpp, parse_case.cpp, parse_custom.cpp). Function
  // answers an empty tree when the word is none of them.
  TSubTree Function(const std::string& Word, TParseOptions Options);
  TSubTree CaseForm(TParseOptions Options);
  TSubTree CustomFunction(const TFunctionDefinition& Definition, TParseOptions Options);
  // Reads the separator between two arguments: the word or a comma, else "Word or ,".
  void SkipSeparator(const char* Word);

  TExpressionParser& P;
  // Inside the operand of a simple CASE, whose copies alone enter the tree.
  int32_t FCaseOperands = 0;
};

}  // namespace zeltim
