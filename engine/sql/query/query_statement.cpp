#include "engine/sql/query/query_statement.h"

#include "engine/sql/query/data_query.h"

namespace zeltim {

TQueryStatement::TQueryStatement()
    : FExpressionParser(std::make_unique<TExpressionParser>(static_cast<TStatementOwner*>(this))),
      FExpressionVerifier(std::make_unique<TExpressionVerifier>(static_cast<void*>(this))) {}

TQueryStatement::~TQueryStatement() = default;

std::unique_ptr<TQueryContext> TQueryStatement::CreateQuery() {
  return std::make_unique<TDataQuery>(this);
}

}  // namespace zeltim
