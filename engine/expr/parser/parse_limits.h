// The limits that keep hostile expression text from exhausting the stack or memory: groups
// nested in the text (each recurses through the grammar), the depth of the trees built
// (every later walk over a tree recurses that deep) and the nodes one loaded text may make
// (each holds a 1,024-byte value buffer). Beyond a limit the parse fails with
// InvalidExpressionError at the current token.
#pragma once

#include <cstdint>

#include "engine/expr/parser/expression_parser.h"

namespace zeltim {

constexpr int32_t MAX_PARSE_NESTING = 256;
constexpr int32_t MAX_TREE_DEPTH = 1024;  // a lone node is 1 deep
constexpr int32_t MAX_PARSE_NODES = 65536;

// Counts one group for as long as it lives: parentheses, an argument list, a CASE form, a
// sub-select. The SQL grammar holds one over each place it re-enters the expression grammar.
class TParseGroupGuard {
 public:
  explicit TParseGroupGuard(TExpressionParser& Parser) : FParser(Parser) {
    if (Parser.FNestingDepth >= MAX_PARSE_NESTING) Parser.InvalidExpressionError(false);
    ++Parser.FNestingDepth;
  }
  ~TParseGroupGuard() { --FParser.FNestingDepth; }
  TParseGroupGuard(const TParseGroupGuard&) = delete;
  TParseGroupGuard& operator=(const TParseGroupGuard&) = delete;

 private:
  TExpressionParser& FParser;
};

}  // namespace zeltim
