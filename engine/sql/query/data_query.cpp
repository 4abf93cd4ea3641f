#include "engine/sql/query/data_query.h"

#include <cstdint>

#include "engine/expr/parser/expression_parser.h"
#include "engine/sql/query/query_statement.h"

namespace zeltim {

TDataQuery::~TDataQuery() = default;

void TDataQuery::AddSubQuery(std::unique_ptr<TQueryContext> NewSubQuery) {
  // Every query a statement hands out is a TDataQuery (TQueryStatement::CreateQuery).
  FSubQueries.emplace_back(static_cast<TDataQuery*>(NewSubQuery.release()));
}

void* TDataQuery::AddExtraTable(const std::string& TableName) {
  std::unique_ptr<TSourceTable> table = TSourceTable::Create(this);
  table->SetTableName(TableName);
  FExtraTables.push_back(std::move(table));
  return FExtraTables.back().get();
}

void TDataQuery::ParseQuery(TQueryContext* CallingQuery) {
  FParentQuery = static_cast<TDataQuery*>(CallingQuery);
  TExpressionParser& parser = FQueryStatement->ExpressionParser();
  parser.MarkStatement();
  // Parentheses inside the query are skipped whole.
  int64_t open = 0;
  while (!parser.CheckToken(TOKEN_END) && !(parser.CheckToken(')') && open == 0)) {
    if (parser.CheckToken('(')) ++open;
    if (parser.CheckToken(')')) --open;
    parser.NextToken();
  }
  FStatementText = parser.StatementAsString();
}

}  // namespace zeltim
