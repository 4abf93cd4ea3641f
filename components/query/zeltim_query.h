// TZELTIMQuery, the dataset that runs SQL text against its database: one statement or a script
// of statements separated by ";", each prepared on the database's directory and run with the
// query's parameters; the result of a script whose last statement is a SELECT becomes the
// dataset. Also the link through which a master dataset's record feeds the parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/dataset/zeltim_db_dataset.h"
#include "components/engine/sql_statement_types.h"
#include "components/params/zeltim_params.h"
#include "platform/db/links/master_data_link.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TQueryStatement;
class TZELTIMQuery;

// What a query does after a statement of its script failed: skip it, run it again, or stop
// the script silently.
enum class TAbortAction { aaContinue, aaRetry, aaAbort };

using TAbortProgressEvent =
    std::function<void(zplat::TDataSet* Sender, uint16_t PercentDone, bool& Abort)>;
using TProgressEvent = std::function<void(zplat::TDataSet* Sender, uint16_t PercentDone)>;
using TAbortErrorEvent =
    std::function<void(zplat::TDataSet* Sender, zplat::Exception& E, TAbortAction& Action)>;
using TQueryNotifyEvent = std::function<void(zplat::TDataSet* Sender)>;

// The query's link to its master: a change of the master's whole record, or of its active
// state, runs the query again with the master's values.
class TZELTIMQueryDataLink : public zplat::TDetailDataLink {
 public:
  explicit TZELTIMQueryDataLink(TZELTIMQuery* Query) : FQuery(Query) {}
  zplat::TDataSet* GetDetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(zplat::TField* Field) override;
  void CheckBrowseMode() override;

 private:
  TZELTIMQuery* FQuery;
};

class TZELTIMQuery : public TZELTIMDBDataSet {
 public:
  explicit TZELTIMQuery(zplat::TComponent* AOwner = nullptr);
  // Closes and unprepares, then frees the lists, the parameters and the link.
  ~TZELTIMQuery() override;

  // --- the SQL text; a change of the list closes and unprepares the query and scans its
  // first statement again
  zplat::TStringList& SQL() { return FSQL; }
  // Replaces the text when it differs (one change of the list).
  void SetSQL(const zplat::TStringList& Value);
  // The current statement of the script, markers replaced by "?".
  const std::string& Text() const { return FText; }

  // --- parameters
  TZELTIMParams& Params() { return *FParams; }
  // Values taken over by name.
  void SetParams(const TZELTIMParams& Value) { FParams->AssignValues(Value); }
  TZELTIMParam* ParamByName(const std::string& Value) { return FParams->ParamByName(Value); }
  int ParamCount() const { return FParams->Count(); }
  // Rebuild the parameters whenever the text is scanned; on by default.
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }

  // --- preparation
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool Value);
  void Prepare();
  void UnPrepare();
  TQueryStatement* StmtHandle() const { return FStmtHandle.get(); }
  TSQLStatementType SQLStatementType() const;

  // --- running
  // Runs the whole script; a SELECT last leaves the query open on its result.
  void ExecSQL();
  int RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool Value) { FGeneratePlan = Value; }
  const zplat::TStringList& Plan() const { return FPlan; }

  // --- settings
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  int32_t MaxRowCount() const { return FMaxRowCount; }
  // Handed to a prepared statement at once.
  void SetMaxRowCount(int32_t Value);
  bool ReadOnly() const { return FReadOnly; }
  // Only on the closed query; set by a run whose result is read-only.
  void SetReadOnly(bool Value);
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}  // a constant; writing is ignored

  // --- the prepared statement's answers (empty, 0 or false without one)
  std::string TableName() const;
  int32_t LocaleID() const;
  bool ResultIsLive() const;

  // --- the master: parameters of the master's field names take its current values
  zplat::TDataSource* DataSource() const;
  // "Circular data links are not allowed" for a source that follows this query.
  void SetDataSource(zplat::TDataSource* Value);
  zplat::TDataSource* GetDataSource() const override { return DataSource(); }
  void GetDetailLinkFields(std::vector<zplat::TField*>& MasterFields,
                           std::vector<zplat::TField*>& DetailFields);

  // Copies the open result into a new table of NewDatabaseName (a folder, "Memory" or a
  // database of the session). Empty names where the result lies: the source table's
  // database for a live result, the session's private folder for a canned one.
  void SaveToTable(const std::string& NewDatabaseName, const std::string& NewTableName);

  // Delimited import and export and table streams of the open result (the dataset's helpers
  // on its cursor); the query must be open.
  void ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                   const zplat::TStringList* FieldsToImport, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecSeparator) override;
  void ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                   const zplat::TStringList* FieldsToExport, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecSeparator) override;
  void LoadFromStream(zplat::TStream& SourceStream) override;
  void SaveToStream(zplat::TStream& DestStream) override;

  // --- events
  TAbortProgressEvent OnQueryProgress;
  TProgressEvent OnSaveProgress;
  TQueryNotifyEvent OnGetParams, BeforeExecute, AfterExecute;
  TAbortErrorEvent OnQueryError;

 protected:
  TDataCursor* CreateCursor() override;
  // The statement's result stays with the statement.
  void FreeCursor() override;
  // Clearing the last flag frees the statement first.
  bool MarkDatabaseUse(int Flag, bool Value) override;
  void ReleasePrepared() override { UnPrepare(); }

 private:
  friend class TZELTIMQueryDataLink;

  // The change handler of the SQL list.
  void SQLChanged();
  // The next statement of the script into Text; Rebuild makes the parameters anew from its
  // markers, keeping the values of same-named ones.
  void ScanSQLText(bool Rebuild);
  // Passes over statements of only blanks and comments while text is left.
  void SkipEmptyStatements(bool Rebuild);
  void SwitchPrepared(bool Value);
  void PrepareText(const std::string& AnsiText);
  void FreeStatement();
  // The script's last result cursor, or nullptr.
  TDataCursor* RunSQL();
  TDataCursor* ExecuteScript();
  // One statement of the script: prepare, callbacks, parameters, execution.
  void RunStatement(TDataCursor*& Result, bool& SeveralStatements, bool& ScriptTransaction,
                    size_t Length);
  void RegisterCallbacks(uint8_t StatementKind);
  void RemoveCallbacks();
  void LoadParamsFromMaster();
  void RefreshFromMaster();
  void SavePosition();
  void RestorePosition();
  void ResetPosition();
  bool RebuildParams() const { return FParamCheck; }

  static void QueryProgressRelay(void* ClientData, uint16_t PercentDone, bool& Abort);
  static void SaveProgressRelay(void* ClientData, uint16_t PercentDone);

  std::unique_ptr<TQueryStatement> FStmtHandle;
  zplat::TStringList FPlan;
  zplat::TStringList FSQL;
  bool FGeneratePlan = false;
  bool FPrepared = false;
  std::unique_ptr<TZELTIMParams> FParams;
  std::string FText;
  // The script position after the current statement (a 1-based byte index), its line and
  // column, and where the current statement starts; then the same before it was scanned.
  size_t FSQLTextPos = 1;
  int32_t FSQLTextLine = 1;
  int32_t FSQLTextColumn = 1;
  int32_t FSQLLastTextLine = 1;
  int32_t FSQLLastTextColumn = 1;
  size_t FSaveSQLTextPos = 1;
  int32_t FSaveSQLTextLine = 1;
  int32_t FSaveSQLTextColumn = 1;
  int32_t FSaveSQLLastTextLine = 1;
  int32_t FSaveSQLLastTextColumn = 1;
  std::unique_ptr<TZELTIMQueryDataLink> FDataLink;
  bool FRequestLive = false;
  int32_t FMaxRowCount = -1;
  int FRowsAffected = 0;
  double FExecutionTime = 0;
  bool FParamCheck = true;
  bool FReadOnly = false;
  bool FUseExistingHandle = false;
};

}  // namespace zeltim
