// TDataQuery, one query of an SQL statement: its parent and sub-queries, its sub-select
// settings and its source text. This holds what the expression parser relies on so far;
// until the SQL grammar exists, ParseQuery only takes a sub-select's text as it stands.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/parser/statement_owner.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

class TQueryStatement;

class TDataQuery : public TQueryContext {
 public:
  // An empty query belonging to Owner: no query type yet, sub-select type stNone.
  explicit TDataQuery(TQueryStatement* Owner) : FQueryStatement(Owner) {}
  ~TDataQuery() override;
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  TQueryStatement* QueryStatement() const { return FQueryStatement; }
  // The query this one is a sub-query of, nullptr for a statement's own query.
  TDataQuery* ParentQuery() const { return FParentQuery; }
  size_t SubQueryCount() const { return FSubQueries.size(); }
  TDataQuery* SubQuery(size_t Index) const { return FSubQueries.at(Index).get(); }

  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool Value) override { FWantLiveResult = Value; }
  TSubSelectType SubSelectType() const { return FSubSelectType; }
  void SetSubSelectType(TSubSelectType Value) override { FSubSelectType = Value; }
  std::string StatementText() const override { return FStatementText; }

  // Takes NewSubQuery over: a query its statement made, so a TDataQuery.
  void AddSubQuery(std::unique_ptr<TQueryContext> NewSubQuery) override;
  // Records CallingQuery as the parent and, with the statement's parser on SELECT, reads up
  // to (not over) the ")" that closes the sub-select or the end of the text, keeping the
  // text read as the statement text.
  void ParseQuery(TQueryContext* CallingQuery) override;
  // A new source table named TableName among the extra tables (those no FROM names).
  void* AddExtraTable(const std::string& TableName) override;
  size_t ExtraTableCount() const { return FExtraTables.size(); }
  TSourceTable* ExtraTable(size_t Index) const { return FExtraTables.at(Index).get(); }

  // Expression nodes made while a query is the parser's context refer to it as its
  // TQueryContext; these convert between that reference and the query.
  void* AsSourceObject() { return static_cast<void*>(static_cast<TQueryContext*>(this)); }
  static TDataQuery* FromSourceObject(void* SourceObject) {
    return static_cast<TDataQuery*>(static_cast<TQueryContext*>(SourceObject));
  }

 private:
  TQueryStatement* FQueryStatement;
  TDataQuery* FParentQuery = nullptr;
  std::vector<std::unique_ptr<TDataQuery>> FSubQueries;
  bool FWantLiveResult = false;
  TSubSelectType FSubSelectType = TSubSelectType::stNone;
  std::string FStatementText;
  std::vector<std::unique_ptr<TSourceTable>> FExtraTables;
};

}  // namespace zeltim
