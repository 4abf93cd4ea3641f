// What the expression parser needs of the SQL layer above it: the statement that owns the
// parser (its list of parameter markers, new queries) and the query a sub-select belongs to.
// The SQL engine implements both; a parser owned by a cursor has neither.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeltim {

class TExpDataSource;
class TExpToken;
class TQueryContext;

// Which kind of sub-query a query is.
enum class TSubSelectType : uint8_t { stNone = 0, stInsertSelect = 1, stSubSelect = 2 };

// An SQL statement as the owner of a parser.
class TStatementOwner {
 public:
  // The parameter markers ("?") of the statement in order of appearance. The list does not
  // own its nodes: they belong to the trees they stand in.
  virtual std::vector<TExpToken*>& ConstantParameters() = 0;
  // A new empty query belonging to this statement.
  virtual std::unique_ptr<TQueryContext> CreateQuery() = 0;

 protected:
  ~TStatementOwner() = default;
};

// A query of an SQL statement, as the parser's object context.
class TQueryContext {
 public:
  virtual ~TQueryContext() = default;

  // From now on this query owns NewSubQuery and frees it when it is itself freed. The
  // sub-query is one its statement's CreateQuery made.
  virtual void AddSubQuery(std::unique_ptr<TQueryContext> NewSubQuery) = 0;
  virtual void SetWantLiveResult(bool Value) = 0;
  virtual void SetSubSelectType(TSubSelectType Value) = 0;
  // Parses one query with the statement's own parser, from its current token, and leaves
  // the parser on the first token after the query. Errors are the parser's.
  virtual void ParseQuery(TQueryContext* CallingQuery) = 0;
  // The query's source text as written.
  virtual std::string StatementText() const = 0;
  // A new source table of this query named TableName, which the query keeps among its extra
  // tables (LASTAUTOINC reads its counter). nullptr from a query that keeps none.
  virtual TExpDataSource* AddExtraTable(const std::string& /*TableName*/) { return nullptr; }
};

}  // namespace zeltim
