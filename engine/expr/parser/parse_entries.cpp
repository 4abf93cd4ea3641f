// The parser's public parse routines: each runs one level of the grammar and, when it fails,
// leaves nothing behind: the partly built tree is freed and the parameter markers it had
// registered with the owning statement are taken off the statement's list again.
#include <cstddef>
#include <vector>

#include "engine/expr/parser/expression_grammar.h"

namespace zeltim {

namespace {

// Cuts the statement's parameter list back to its present length when it goes out of scope,
// unless the parse succeeded.
class TParameterMark {
 public:
  explicit TParameterMark(TStatementOwner* Statement)
      : FParameters(Statement != nullptr ? &Statement->ConstantParameters() : nullptr),
        FLength(FParameters != nullptr ? FParameters->size() : 0) {}
  ~TParameterMark() {
    if (FParameters != nullptr && FParameters->size() > FLength) FParameters->resize(FLength);
  }
  TParameterMark(const TParameterMark&) = delete;
  TParameterMark& operator=(const TParameterMark&) = delete;

  void Keep() { FParameters = nullptr; }

 private:
  std::vector<TExpToken*>* FParameters;
  size_t FLength;
};

template <typename TLevel>
TExpToken* Parse(TExpressionParser& Parser, TLevel Level) {
  TParameterMark mark(Parser.StatementOwner());
  TExpressionGrammar grammar(Parser);
  TSubTree tree = Level(grammar);
  mark.Keep();
  return tree.Release();
}

}  // namespace

TExpToken* TExpressionParser::ParseExpression1(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level1(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression2(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level2(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression3(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level3(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression4(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level4(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression5(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level5(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression6(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level6(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression7(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level7(ParseOptions); });
}
TExpToken* TExpressionParser::ParseExpression8(TParseOptions ParseOptions) {
  return Parse(*this, [&](TExpressionGrammar& G) { return G.Level8(ParseOptions); });
}

bool TExpressionParser::ParseDataTypeExpression(TExpToken* FieldToken, TParseOptions ParseOptions,
                                                bool IgnoreMissing) {
  TParameterMark mark(StatementOwner());
  TExpressionGrammar grammar(*this);
  int32_t depth = 0;
  const bool found = grammar.DataType(*FieldToken, ParseOptions, IgnoreMissing, depth);
  mark.Keep();
  return found;
}

void TExpressionParser::CheckNotAllFields(const TExpToken* ExpToken) {
  // Named from the operand's own saved token through the operator.
  if (ExpToken != nullptr && ExpToken->TokenType() == etFIELD && ExpToken->FieldName() == "*") {
    InvalidExpressionError(true);
  }
}

}  // namespace zeltim
