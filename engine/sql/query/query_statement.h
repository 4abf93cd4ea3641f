// TQueryStatement, one SQL statement object: its own expression parser and verifier, shared by
// every expression of the statement and its sub-queries, and the parameter markers of its
// text.
#pragma once

#include <memory>
#include <vector>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/parser/statement_owner.h"
#include "engine/expr/verify/expression_verifier.h"

namespace zeltim {

class TExpToken;

class TQueryStatement : public TStatementOwner {
 public:
  TQueryStatement();
  ~TQueryStatement();
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // The statement's own parser, owned by it; its owner is this statement.
  TExpressionParser& ExpressionParser() { return *FExpressionParser; }
  // The statement's own verifier; its owner is this statement. The grammar raises its
  // errors about parsed items (kinds of items, duplicate names) through it.
  TExpressionVerifier& ExpressionVerifier() { return *FExpressionVerifier; }

  // The "?" markers in order of appearance; the nodes belong to the trees they stand in.
  std::vector<TExpToken*>& ConstantParameters() override { return FConstantParameters; }
  // Before a new statement text is parsed.
  void ClearConstantParameters() { FConstantParameters.clear(); }

  // A new empty TDataQuery of this statement (TDataQuery.Create).
  std::unique_ptr<TQueryContext> CreateQuery() override;

 private:
  std::unique_ptr<TExpressionParser> FExpressionParser;
  std::unique_ptr<TExpressionVerifier> FExpressionVerifier;
  std::vector<TExpToken*> FConstantParameters;
};

}  // namespace zeltim
