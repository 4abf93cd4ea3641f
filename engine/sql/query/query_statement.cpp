/*
 * Builds and frees the parts of a statement, passes reports of long operations on to the installed
 * callbacks, and answers questions about directory and result by asking the directory or the top
 * query. Both constructors go through CreateParts; Reset undoes it and is also the destructor's
 * last step. The methods here that need the directory or the query test for null first, so a
 * statement of no directory, or one that was reset, gets an empty answer instead of a crash.
 */
#include "engine/sql/query/query_statement.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim {

TQueryStatement::TQueryStatement() : FTickClock(TickCountNow) { CreateParts(); }

TQueryStatement::TQueryStatement(TDataDirectory* Owner)
    : FDataDirectory(Owner), FTickClock(TickCountNow) {
  CreateParts();
  // Registration comes after the parts are built. If building one throws, the destructor does not
  // run, so a statement registered earlier would not be taken out of the directory's list by it.
  if (FDataDirectory != nullptr) FDataDirectory->AddQueryStatement(this);
}

void TQueryStatement::CreateParts() {
  FDataQuery = std::make_unique<TDataQuery>(this);
  FConstantParameters.clear();
  FExpressionParser = std::make_unique<TExpressionParser>(static_cast<TStatementOwner*>(this));
  // The void pointer carries the address of the TQueryStatement itself and must be cast back to
  // exactly that type. The class has two bases, so casting it straight to one of them could give a
  // wrong address.
  FExpressionVerifier = std::make_unique<TExpressionVerifier>(static_cast<void*>(this));
  FPlan = std::make_unique<zplat::TStringList>();
}

TQueryStatement::~TQueryStatement() {
  // The directory ignores this while it frees its statements itself: each is taken out of
  // its list before it is freed.
  if (FDataDirectory != nullptr) FDataDirectory->RemoveQueryStatement(this);
  Reset();
}

// The order is spelled out because implicit destruction runs against the order of declaration and
// would free the parser and verifier before the query. The marker list does not own its nodes, so
// it is only cleared, never walked, once the query is gone.
void TQueryStatement::Reset() {
  FDataQuery.reset();
  FConstantParameters.clear();
  FExpressionParser.reset();
  FExpressionVerifier.reset();
  FPlan.reset();
}

void TQueryStatement::CheckCallbacks(void* NewClientData) {
  if (FAbortProgress) FAbortProgress.ClientData = NewClientData;
  if (FProgress) FProgress.ClientData = NewClientData;
  if (FSteppedProgress) FSteppedProgress.ClientData = NewClientData;
  if (FDataLost) FDataLost.ClientData = NewClientData;
  if (FLog) FLog.ClientData = NewClientData;
}

// The caller owns the new query; the statement's top query is not touched.
std::unique_ptr<TQueryContext> TQueryStatement::CreateQuery() {
  return std::make_unique<TDataQuery>(this);
}

TDataSession* TQueryStatement::DataSession() const {
  return FDataDirectory != nullptr ? FDataDirectory->DataSession() : nullptr;
}

std::string TQueryStatement::ProperDataDirectoryName() const {
  return FDataDirectory != nullptr ? FDataDirectory->ProperDataDirectoryName() : std::string();
}

uint16_t TQueryStatement::ProgressPercent() const {
  return FDataDirectory != nullptr ? FDataDirectory->ProgressPercent() : 0;
}

// The value is kept even when there is no query to take it. Setting the value already held, such
// as 0 on a new statement, stops here and does not reach the query.
void TQueryStatement::SetMaxNumOfRows(int32_t Value) {
  if (Value == FMaxNumOfRows) return;
  FMaxNumOfRows = Value;
  if (FDataQuery) FDataQuery->SetMaxNumOfRows(Value);
}

TDataCursor* TQueryStatement::ResultTable() const {
  return FDataQuery ? FDataQuery->ResultTable() : nullptr;
}

int32_t TQueryStatement::LocaleID() const {
  // Testing the type first keeps a cursor left by another kind of statement from being asked. A
  // SELECT without a result cursor also gives 0.
  if (FStatementType != qtSelect) return 0;
  TDataCursor* result = ResultTable();
  return result != nullptr ? result->LocaleID() : 0;
}

void TQueryStatement::ExecuteError(const std::string& ErrorMessage) const {
  RaiseEngineError(ZELTIM_SQLEXEC,
                   {.DatabaseName = ProperDataDirectoryName(), .Message = ErrorMessage});
}

void TQueryStatement::SaveResultToTable(const std::string& NewDataDirectoryName,
                                        const std::string& NewTableName, bool /*SendProgress*/) {
  // The copy reports its progress to DoProgress whatever the caller asked.
  if (FDataQuery) FDataQuery->SaveResultToTable(NewDataDirectoryName, NewTableName);
}

// ---- Callbacks ----

void TQueryStatement::SetAbortProgressCallback(void* ClientData, pAbortProgressCallback Callback) {
  FAbortProgress.Set(ClientData, Callback);
}

void TQueryStatement::SetProgressCallback(void* ClientData, pProgressCallback Callback) {
  FProgress.Set(ClientData, Callback);
}

void TQueryStatement::SetSteppedProgressCallback(void* ClientData,
                                                 pSteppedProgressCallback Callback) {
  FSteppedProgress.Set(ClientData, Callback);
}

void TQueryStatement::SetDataLostCallback(void* ClientData, pDataLostCallback Callback) {
  FDataLost.Set(ClientData, Callback);
}

void TQueryStatement::SetLogCallback(void* ClientData, pLogCallback Callback) {
  FLog.Set(ClientData, Callback);
}

// Abort is not preset here, so the caller must initialise it before the call.
void TQueryStatement::DoAbortProgress(uint16_t PercentDone, bool& Abort) {
  if (FAbortProgress) FAbortProgress.Callback(FAbortProgress.ClientData, PercentDone, Abort);
}

void TQueryStatement::DoProgress(uint16_t PercentDone) {
  if (FProgress) FProgress.Callback(FProgress.ClientData, PercentDone);
}

void TQueryStatement::DoSteppedProgress(const std::string& Step, uint16_t PercentDone) {
  if (FSteppedProgress) FSteppedProgress.Callback(FSteppedProgress.ClientData, Step, PercentDone);
}

void TQueryStatement::DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue,
                                 bool& StopAsking) {
  if (FDataLost) FDataLost.Callback(FDataLost.ClientData, Cause, ContextInfo, Continue, StopAsking);
}

void TQueryStatement::DoLog(const std::string& LogMessage) {
  if (FLog) FLog.Callback(FLog.ClientData, LogMessage);
}

// A null value brings the system's counter back, since Ticks calls the pointer without testing it.
void TQueryStatement::SetTickClock(pTickClock Value) {
  FTickClock = Value != nullptr ? Value : TickCountNow;
}

}  // namespace zeltim
