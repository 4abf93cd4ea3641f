// TQueryStatement, one prepared SQL statement of a database directory: its own expression
// parser and verifier, shared by every expression of the statement and its sub-queries, its
// top query, the parameter markers of its text, the plan of its last execution and the
// callbacks through which long operations report. Preparation and execution are defined in
// engine/sql/exec, so that this model includes nothing of the grammar or the executors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/parser/statement_owner.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/engine/engine_callbacks.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/tables/directory_objects.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TExpToken;
class TDataQuery;
class TDataCursor;
class TDataDirectory;
class TDataSession;
struct TFieldDefinition;

// Progress with the right to abort: the callee sets Abort to stop the operation.
using pAbortProgressCallback = void (*)(void* ClientData, uint16_t PercentDone, bool& Abort);
// The millisecond tick counter the execution time is measured with (32-bit, wrapping).
using pTickClock = uint32_t (*)();

class TQueryStatement : public TStatementOwner, public TDirectoryObject {
 public:
  // A statement of no directory: it only parses (the grammar's own tools use it).
  TQueryStatement();
  // A statement of Owner, registered with it; the directory frees it when it goes.
  explicit TQueryStatement(TDataDirectory* Owner);
  // Unregisters from the directory, then frees what Reset frees.
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // Frees the query, the parameter list, the parser, the verifier and the plan, in this
  // order. A statement that was reset holds nothing and can only be freed.
  void Reset() override;
  // Every callback pair with a procedure takes the new client data.
  void CheckCallbacks(void* NewClientData) override;

  // ---- Parts ----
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
  // The top query; nullptr once the statement was reset.
  TDataQuery* DataQuery() const { return FDataQuery.get(); }
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  TDataSession* DataSession() const;
  // The directory's name for messages; empty for a statement of no directory.
  std::string ProperDataDirectoryName() const;
  uint16_t ProgressPercent() const;

  // ---- Preparation and execution (engine/sql/exec) ----
  // Parses and prepares SQLText, whose first line and column count from the offsets given.
  void PrepareStatement(const std::string& SQLText, int32_t SQLLineOffset, int32_t SQLColumnOffset);
  // Binds the parameters, executes the query tree and, when it did not fail, runs the
  // engine's SQL trigger. ResultSet receives a SELECT's result cursor, nullptr otherwise;
  // Plan the plan lines, each followed by CR LF, when GeneratePlan is set, else nothing.
  void ExecuteStatement(TDataCursor*& ResultSet, uint16_t ParamCount,
                        TFieldDefinition* const* ParamDefinitions, const void* ParamData,
                        bool GeneratePlan, std::string& Plan);
  // Copies parameter values laid out like a record into the markers, by position.
  void SetStatementParameters(uint16_t ParamCount, TFieldDefinition* const* ParamDefinitions,
                              const void* ParamData);
  // Copies an executed SELECT's result into a new table.
  void SaveResultToTable(const std::string& NewDataDirectoryName, const std::string& NewTableName,
                         bool SendProgress);
  // Engine error 11950 "SQL execution error - <ErrorMessage>" for this statement's directory.
  [[noreturn]] void ExecuteError(const std::string& ErrorMessage) const;

  // ---- What preparation and execution leave ----
  int32_t ParametersCount() const { return FParametersCount; }
  uint8_t StatementType() const { return FStatementType; }
  // The text the statement was prepared from, as the parser was given it.
  const std::string& SQLText() const { return FSQLText; }
  double ExecutionTime() const { return FExecutionTime; }
  int32_t RowsAffected() const { return FRowsAffected; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool Value) { FWantLiveResult = Value; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  // A changed value reaches the query too.
  void SetMaxNumOfRows(int32_t Value);
  bool IsLiveResult() const { return FIsLiveResult; }
  bool InPlaceResult() const { return FInplaceResult; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  const std::string& TableName() const { return FTableName; }
  // The query's result cursor; nullptr when the statement holds no query.
  TDataCursor* ResultTable() const;
  // The locale of a SELECT's result table; 0 for every other kind.
  int32_t LocaleID() const;
  bool GeneratePlan() const { return FGeneratePlan; }
  // The plan lines of the last execution; nullptr once the statement was reset.
  zplat::TStringList* Plan() const { return FPlan.get(); }

  // ---- Callbacks ----
  void SetAbortProgressCallback(void* ClientData, pAbortProgressCallback Callback);
  void SetProgressCallback(void* ClientData, pProgressCallback Callback);
  void SetSteppedProgressCallback(void* ClientData, pSteppedProgressCallback Callback);
  void SetDataLostCallback(void* ClientData, pDataLostCallback Callback);
  void SetLogCallback(void* ClientData, pLogCallback Callback);
  // Each calls the installed procedure with its client data; without one nothing happens and
  // the var arguments keep the caller's values.
  void DoAbortProgress(uint16_t PercentDone, bool& Abort);
  void DoProgress(uint16_t PercentDone);
  void DoSteppedProgress(const std::string& Step, uint16_t PercentDone);
  void DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking);
  void DoLog(const std::string& LogMessage);

  // The tick counter execution times are measured with; the system's unless replaced.
  uint32_t Ticks() const { return FTickClock(); }
  void SetTickClock(pTickClock Value);

 private:
  // What the execution frame writes back.
  friend class TDataQuery;

  void CreateParts();

  TDataDirectory* FDataDirectory = nullptr;
  std::unique_ptr<TDataQuery> FDataQuery;
  std::unique_ptr<TExpressionParser> FExpressionParser;
  std::unique_ptr<TExpressionVerifier> FExpressionVerifier;
  int32_t FParametersCount = 0;
  std::vector<TExpToken*> FConstantParameters;
  THook<pAbortProgressCallback> FAbortProgress;
  THook<pProgressCallback> FProgress;
  THook<pSteppedProgressCallback> FSteppedProgress;
  THook<pDataLostCallback> FDataLost;
  THook<pLogCallback> FLog;
  uint8_t FStatementType = 0;
  std::string FSQLText;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FMaxNumOfRows = 0;
  bool FIsLiveResult = false;
  bool FInplaceResult = false;
  bool FSelectAllColumns = false;
  std::string FTableName;
  int32_t FRowsAffected = 0;
  bool FGeneratePlan = false;
  std::unique_ptr<zplat::TStringList> FPlan;
  pTickClock FTickClock;
};

}  // namespace zeltim
