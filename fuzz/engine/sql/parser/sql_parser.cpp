// Feeds arbitrary text to the SQL grammar as a statement's preparation does: the statement's
// query is parsed, its whole model (kinds, flags, tables, joins, items, expression trees,
// nested queries with their parents and texts, "?" markers) is written as text, and the
// statement is freed, also after a failure, whose partly built model must be as sound. The
// object context, the error contexts and the nesting count must be back after every parse.
// The only exceptions allowed out are the parse error 11949 and, for an over-long text, the
// out-of-memory error 11016.
// Input: a settings byte (bit 0: a script offset of line 3, column 7), then the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/expr/parser/expression_parser.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/errors/error_codes.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/support/sql_query_printer.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

// Every nested query names the query that holds it as its parent.
void RequireParents(const TDataQuery& Query) {
  for (size_t i = 0; i < Query.SubQueryCount(); ++i) {
    Require(Query.SubQuery(i)->ParentQuery() == &Query, "a sub-query with another parent");
    RequireParents(*Query.SubQuery(i));
  }
  for (size_t i = 0; i < Query.MergeQueryCount(); ++i) {
    Require(Query.MergeQuery(i)->ParentQuery() == &Query, "an operand with another parent");
    RequireParents(*Query.MergeQuery(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  if (Size < 1) return 0;
  const bool offset = (Data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(Data + 1), Size - 1);

  auto statement = std::make_unique<TQueryStatement>();
  auto query = std::make_unique<TDataQuery>(statement.get());
  TExpressionParser& parser = statement->ExpressionParser();
  TExpressionVerifier& verifier = statement->ExpressionVerifier();
  parser.SetErrorCode(ZELTIM_SQLPARSE);
  parser.SetErrorDBName("Arsiv");
  parser.SetErrorContext("SQL statement");
  parser.SetObjectContext(static_cast<TQueryContext*>(query.get()));
  verifier.SetErrorCode(ZELTIM_SQLPARSE);
  verifier.SetErrorDBName("Arsiv");
  verifier.SetErrorContext("SQL statement");

  const uint16_t code = ExpectEngineErrors("ParseQuery", {ZELTIM_SQLPARSE, ZELTIM_OSENOMEM}, [&] {
    parser.SetExpression(text, offset ? 3 : 1, offset ? 7 : 1);
    parser.NextToken();
    query->ParseQuery(nullptr);
  });
  Require(parser.QueryContext() == query.get(), "the object context is not the statement's query");
  Require(parser.NestingDepth() == 0, "the nesting count did not come back to 0");
  if (code == 0) {
    Require(query->QueryType() >= qtSelect && query->QueryType() <= qtCommit,
            "a parsed statement without a kind");
    Require(parser.ErrorContext().ends_with(" SQL statement") &&
                parser.ErrorContext() == verifier.ErrorContext(),
            "the statement's error contexts differ");
    Require(text.find(query->StatementText()) != std::string_view::npos,
            "a statement text that is not in the text");
  }
  // Every node, name and nested query is read; the marker nodes must still live in the trees.
  zeltim::test::PrintQuery(*query, *statement);
  RequireParents(*query);
  query.reset();
  statement.reset();
  return 0;
}
