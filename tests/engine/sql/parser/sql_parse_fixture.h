// What the SQL grammar's tests share: a statement parsed the way preparation sets it up
// (error code 11949, the database name, the context "SQL statement", the statement's query
// as object context, the text from a line and column), its printed model, and the code,
// message and position of a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/support/sql_query_printer.h"

namespace zeltim::test {

inline constexpr const char* SQL_DATABASE = "Arsiv";

class TSqlParse {
 public:
  TSqlParse() : FQuery(std::make_unique<TDataQuery>(&FStatement)) {}

  TQueryStatement& Statement() { return FStatement; }
  TDataQuery& Query() { return *FQuery; }

  // Parses Text into the query; raises what the grammar raises.
  void Parse(std::string_view Text, int32_t Line = 1, int32_t Column = 1) {
    TExpressionParser& parser = FStatement.ExpressionParser();
    parser.SetErrorCode(ZELTIM_SQLPARSE);
    parser.SetErrorDBName(SQL_DATABASE);
    parser.SetErrorTableName("");
    parser.SetErrorContext("SQL statement");
    parser.SetObjectContext(static_cast<TQueryContext*>(FQuery.get()));
    TExpressionVerifier& verifier = FStatement.ExpressionVerifier();
    verifier.SetErrorCode(ZELTIM_SQLPARSE);
    verifier.SetErrorDBName(SQL_DATABASE);
    verifier.SetErrorTableName("");
    verifier.SetErrorContext("SQL statement");
    FStatement.ClearConstantParameters();
    parser.SetExpression(Text, Line, Column);
    parser.NextToken();
    FQuery->ParseQuery(nullptr);
  }

  // The printed model, or "error <code> <line>:<column> <message>".
  std::string Show(std::string_view Text, int32_t Line = 1, int32_t Column = 1) {
    try {
      Parse(Text, Line, Column);
    } catch (const EZELTIMEngineError& E) {
      return "error " + std::to_string(E.ErrorCode()) + " " + std::to_string(E.ErrorLine()) + ":" +
             std::to_string(E.ErrorColumn()) + " " + E.ErrorMessage();
    }
    return PrintQuery(*FQuery, FStatement);
  }

 private:
  TQueryStatement FStatement;
  std::unique_ptr<TDataQuery> FQuery;
};

// A fresh statement per text.
inline std::string ShowSql(std::string_view Text, int32_t Line = 1, int32_t Column = 1) {
  TSqlParse parse;
  return parse.Show(Text, Line, Column);
}

}  // namespace zeltim::test
