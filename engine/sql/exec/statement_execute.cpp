// Executing a prepared statement: parameters bound, the query tree run, its time and rows
// kept, the engine's SQL trigger told, and the plan handed out as one text.
#include <string>

#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"

namespace zeltim {

void TQueryStatement::ExecuteStatement(TDataCursor*& ResultSet, uint16_t ParamCount,
                                       TFieldDefinition* const* ParamDefinitions,
                                       const void* ParamData, bool GeneratePlan,
                                       std::string& Plan) {
  FGeneratePlan = GeneratePlan;
  FPlan->Clear();
  if (ParamCount > 0) SetStatementParameters(ParamCount, ParamDefinitions, ParamData);
  // An execution stopped through the abort-progress callback is no failure: its time, its
  // rows and the trigger stand as for any other.
  FDataQuery->ExecuteQuery(ResultSet);
  FExecutionTime = FDataQuery->ExecutionTime();
  FRowsAffected = FDataQuery->RowsAffected();
  GetDataEngine()->SQLTrigger(DataSession(), FDataDirectory, FStatementType, FSQLText,
                              FExecutionTime, FRowsAffected);
  Plan = GeneratePlan ? FPlan->Text() : std::string();
}

}  // namespace zeltim
