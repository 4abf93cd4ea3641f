// Preparing a statement: the parser and verifier set up for the statement's messages, the
// text parsed into the query tree, the tree prepared, and what the caller reads about the
// prepared statement copied from its query.
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

void TQueryStatement::PrepareStatement(const std::string& SQLText, int32_t SQLLineOffset,
                                       int32_t SQLColumnOffset) {
  // The text ends at its first zero, as the parser reads it.
  FSQLText = SQLText.substr(0, std::strlen(SQLText.c_str()));
  const std::string database = ProperDataDirectoryName();

  TExpressionParser& parser = *FExpressionParser;
  parser.SetErrorCode(ZELTIM_SQLPARSE);
  parser.SetErrorDBName(database);
  parser.SetErrorTableName("");
  parser.SetErrorContext("SQL statement");
  parser.SetObjectContext(static_cast<TQueryContext*>(FDataQuery.get()));
  // Positions in messages count from the start of the script the text came from.
  parser.SetExpression(FSQLText, SQLLineOffset, SQLColumnOffset);
  parser.NextToken();

  TExpressionVerifier& verifier = *FExpressionVerifier;
  verifier.SetErrorCode(ZELTIM_SQLPARSE);
  verifier.SetErrorDBName(database);
  verifier.SetErrorTableName("");
  verifier.SetErrorContext("SQL statement");

  FConstantParameters.clear();
  TDataQuery& query = *FDataQuery;
  query.ParseQuery(nullptr);
  FStatementType = query.QueryType();
  if (FStatementType == qtSelect) {
    query.SetWantLiveResult(FWantLiveResult);
    query.SetMaxNumOfRows(FMaxNumOfRows);
  } else {
    query.SetWantLiveResult(true);
    query.SetMaxNumOfRows(-1);
  }
  query.PrepareQuery();

  FIsLiveResult = query.IsLiveResult();
  FInplaceResult = query.InPlaceResult();
  FSelectAllColumns = query.SelectAllColumns();
  FParametersCount = static_cast<int32_t>(FConstantParameters.size());
  FTableName.clear();
  if (FStatementType == qtInsert || FStatementType == qtUpdate || FStatementType == qtDelete) {
    if (const TSourceTable* target = query.MasterSourceTable()) FTableName = target->TableName();
  } else if (FStatementType >= qtCreateTable && FStatementType <= qtDropIndex) {
    // The cursor preparation opened on the statement's table, or the table as named when
    // the kind's preparation opens none.
    const TDataCursor* result = query.ResultTable();
    FTableName = result != nullptr ? result->TableName() : query.ResultTableName();
  }
}

}  // namespace zeltim
