// TDataQuery, one parsed query of an SQL statement: the statement itself, an IN sub-select,
// the SELECT of an INSERT or an operand of UNION, INTERSECT or EXCEPT. It owns its sub-queries
// and operands, its source tables, clause items and expression trees, and later the field and
// index definitions and the result its preparation and execution make. The grammar that fills
// it lives in engine/sql/parser (TQueryParser), which also defines ParseQuery.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/parser/statement_owner.h"
#include "engine/sql/query/join_expression.h"
#include "engine/sql/query/query_items.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/engine/property.h"
#include "engine/storage/text/char_classes.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TQueryStatement;
class TQueryParser;
class TDataCursor;
class TDataDirectory;
class TSubSelectValues;
struct TFieldDefinition;
struct TIndexDefinition;

// The statement kinds a query stands for.
enum TQueryType : uint8_t {
  qtNone = 0,
  qtSelect = 1,
  qtInsert = 2,
  qtUpdate = 3,
  qtDelete = 4,
  qtCreateTable = 5,
  qtAlterTable = 6,
  qtEmptyTable = 7,
  qtOptimizeTable = 8,
  qtExportTable = 9,
  qtImportTable = 10,
  qtVerifyTable = 11,
  qtRepairTable = 12,
  qtUpgradeTable = 13,
  qtDropTable = 14,
  qtRenameTable = 15,
  qtCreateIndex = 16,
  qtDropIndex = 17,
  qtStartTransaction = 18,
  qtRollback = 19,
  qtCommit = 20,
  qtBackup = 21,  // reserved: no statement text gives it
  qtRestore = 22  // reserved
};

// The set operation an operand joins its first query by.
enum class TMergeType : uint8_t {
  mtNone,
  mtUnion,
  mtUnionAll,
  mtIntersect,
  mtIntersectAll,
  mtExcept,
  mtExceptAll
};

// The fixed definition slots a query fills when it is prepared.
constexpr int32_t MAX_QUERY_FIELDS = 1024;
constexpr int32_t MAX_QUERY_INDEXES = 32;  // 0 primary, 1 to 30 secondary, 31 full text
constexpr int32_t TEXT_INDEX_SLOT = 31;

class TDataQuery : public TQueryContext {
 public:
  // An empty query of Owner with the documented defaults: no TOP, no row limit, index page
  // size 4096, BLOB block size 512, user version 1.0, last AUTOINC -1, empty character sets,
  // the date, time and decimal formats of the transfer statements.
  explicit TDataQuery(TQueryStatement* Owner);
  // Frees everything the query holds, its sub-queries and operands last.
  ~TDataQuery() override;
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // ---- Tree and identity ----
  TQueryStatement* QueryStatement() const { return FQueryStatement; }
  // The query whose parse made this one, nullptr for a statement's own query.
  TDataQuery* ParentQuery() const { return FParentQuery; }
  size_t SubQueryCount() const { return FSubQueries.size(); }
  TDataQuery* SubQuery(size_t Index) const { return FSubQueries.at(Index).get(); }
  size_t MergeQueryCount() const { return FMergeQueries.size(); }
  TDataQuery* MergeQuery(size_t Index) const { return FMergeQueries.at(Index).get(); }
  // Takes NewSubQuery over: a query its statement made, so a TDataQuery.
  void AddSubQuery(std::unique_ptr<TQueryContext> NewSubQuery) override;
  void AddSubQuery(std::unique_ptr<TDataQuery> NewSubQuery);
  void AddMergeQuery(std::unique_ptr<TDataQuery> NewMergeQuery);

  bool IsOpen() const { return FIsOpen; }
  uint8_t QueryType() const { return FQueryType; }
  TSubSelectType SubSelectType() const { return FSubSelectType; }
  void SetSubSelectType(TSubSelectType Value) override { FSubSelectType = Value; }
  TMergeType MergeType() const { return FMergeType; }
  void SetMergeType(TMergeType Value) { FMergeType = Value; }
  bool UsingParentheses() const { return FUsingParentheses; }
  void SetUsingParentheses(bool Value) { FUsingParentheses = Value; }
  std::string StatementText() const override { return FStatementText; }

  // Parses one statement, sub-select or operand from the statement parser's current token,
  // with CallingQuery as the parent (nullptr for the statement itself); nothing once the
  // query was executed. Defined with the grammar (engine/sql/parser).
  void ParseQuery(TQueryContext* CallingQuery) override;
  // A new source table named TableName among the extra tables (those no FROM names).
  TSourceTable* AddExtraTable(const std::string& TableName) override;

  // Expression nodes made while a query is the parser's context refer to it as its
  // TQueryContext; these convert between that reference and the query.
  void* AsSourceObject() { return static_cast<void*>(static_cast<TQueryContext*>(this)); }
  static TDataQuery* FromSourceObject(void* SourceObject) {
    return static_cast<TDataQuery*>(static_cast<TQueryContext*>(SourceObject));
  }

  // ---- Preparation and execution (engine/sql/exec) ----
  // Prepares the query tree, its sub-queries and operands first.
  void PrepareQuery();
  // Runs the query and, first, the queries it owns; ResultSet receives a SELECT's result
  // cursor, nullptr otherwise. False when an execution was stopped through the abort-progress
  // callback: a False sub-query or operand ends this query at once, without its footer.
  bool ExecuteQuery(TDataCursor*& ResultSet);
  // Appends Line, wrapped at 80 columns, as one entry of the statement's plan.
  void AddPlanLine(const std::string& Line);
  // The plan's section on the scan expression, the conditions tested on each candidate row
  // as it is read; nothing without one.
  void AddScanExpressionPlanLines();
  // Engine error 11950 for the statement's directory (TQueryStatement::ExecuteError).
  [[noreturn]] void ExecuteError(const std::string& ErrorMessage) const;
  void DoAbortProgress(uint16_t PercentDone, bool& Abort);
  // Drops the source tables' filters before each execution that reads them.
  void ResetSourceFilters();
  // Copies an executed SELECT's result into the new table TableName of DataDirectoryName.
  void SaveResultToTable(const std::string& DataDirectoryName, const std::string& TableName);

  // ---- Parsed flags and values ----
  bool NoCaseIndex() const { return FNoCaseIndex; }
  bool UniqueIndex() const { return FUniqueIndex; }
  bool IdentityOnly() const { return FIdentityOnly; }
  bool DistinctResult() const { return FDistinctResult; }
  bool GroupedResult() const { return FGroupedResult; }
  bool HavingResult() const { return FHavingResult; }
  bool OrderedResult() const { return FOrderedResult; }
  bool AutoOrderedResult() const { return FAutoOrderedResult; }
  bool OrderByCaseInsensitive() const { return FOrderByCaseInsensitive; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  void SetSelectAllColumns(bool Value) { FSelectAllColumns = Value; }
  bool JoinedResult() const { return FJoinedResult; }
  bool NoJoinOptimizations() const { return FNoJoinOptimizations; }
  bool JoinOptimizeCosts() const { return FJoinOptimizeCosts; }
  bool HasWhereExpression() const { return FHasWhereExpression; }
  bool HasHavingExpression() const { return FHasHavingExpression; }
  int32_t TopRows() const { return FTopRows; }
  int32_t RangeStart() const { return FRangeStart; }
  int32_t RangeEnd() const { return FRangeEnd; }

  // ---- Execution results ----
  double ExecutionTime() const { return FExecutionTime; }
  int32_t RowsAffected() const { return FRowsAffected; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool Value) override { FWantLiveResult = Value; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  void SetMaxNumOfRows(int32_t Value) { FMaxNumOfRows = Value; }
  bool IsLiveResult() const { return FLiveResult; }
  bool InPlaceResult() const { return FInPlaceResult; }

  // ---- Target and result ----
  const std::string& ResultTableName() const { return FResultTableName; }
  const std::string& NewResultTableName() const { return FNewResultTableName; }
  bool ResultExclusive() const { return FResultExclusive; }
  const std::string& ResultIndexName() const { return FResultIndexName; }
  const std::string& ResultFile() const { return FResultFile; }
  TDataCursor* ResultTable() const { return FResultTable; }
  // The result cursor and whether it is the first source table's own cursor (in place): an
  // in-place result is freed with its source table, never by the query.
  void SetResultTable(TDataCursor* Value, bool InPlace);
  // Takes one use of the directory over; closed through its session with the result.
  void SetResultDataDirectory(TDataDirectory* Value) { FResultDataDirectory = Value; }
  TDataDirectory* ResultDataDirectory() const { return FResultDataDirectory; }
  // Closes and frees a result cursor of the query's own; an in-place one, whose cursor its
  // source table frees, is only forgotten. The result directory is closed and forgotten.
  void CloseResultTable();

  // ---- Table definition values ----
  bool Encrypted() const { return FEncrypted; }
  const std::string& EncryptionPassword() const { return FEncryptionPassword; }
  bool EncryptedSet() const { return FEncryptedSet; }
  int32_t LocaleID() const { return FLocaleID; }
  bool LocaleIDSet() const { return FLocaleIDSet; }
  int32_t IndexPageSize() const { return FIndexPageSize; }
  int32_t BlobBlockSize() const { return FBlobBlockSize; }
  uint16_t UserMajorVersion() const { return FUserMajorVersion; }
  uint16_t UserMinorVersion() const { return FUserMinorVersion; }
  int32_t LastAutoInc() const { return FLastAutoInc; }
  int32_t CommitInterval() const { return FCommitInterval; }
  bool CommitIntervalSet() const { return FCommitIntervalSet; }
  bool CommitFlush() const { return FCommitFlush; }
  const TCharSet& SpaceChars() const { return FSpaceChars; }
  const TCharSet& IncludeChars() const { return FIncludeChars; }
  char Delimiter() const { return FDelimiter; }
  const std::string& DateFormat() const { return FDateFormat; }
  const std::string& TimeFormat() const { return FTimeFormat; }
  char DecSeparator() const { return FDecSeparator; }
  bool Headers() const { return FHeaders; }
  // The COLUMNS of EXPORT and IMPORT; nullptr when none were named.
  zplat::TStringList* Fields() const { return FFields.get(); }
  bool ForceIndexRebuild() const { return FForceIndexRebuild; }
  const std::string& Description() const { return FDescription; }
  bool DescriptionSet() const { return FDescriptionSet; }
  bool IndexPageSizeSet() const { return FIndexPageSizeSet; }
  bool BlobBlockSizeSet() const { return FBlobBlockSizeSet; }
  bool UserMajorVersionSet() const { return FUserMajorVersionSet; }
  bool UserMinorVersionSet() const { return FUserMinorVersionSet; }
  bool NoBackups() const { return FNoBackups; }
  bool OnlyIfExists() const { return FOnlyIfExists; }
  bool OnlyIfNotExists() const { return FOnlyIfNotExists; }
  bool StopWordsSet() const { return FStopWordsSet; }
  bool SpaceCharsSet() const { return FSpaceCharsSet; }
  bool IncludeCharsSet() const { return FIncludeCharsSet; }
  bool StructureAltered() const { return FStructureAltered; }
  zplat::TStringList* StopWords() const { return FStopWords.get(); }
  zplat::TStringList* TransactionTables() const { return FTransactionTables.get(); }

  // ---- Definition slots, filled by preparation ----
  uint16_t FieldCount() const { return FFieldCount; }
  TFieldDefinition* FieldDefinition(int32_t Index) const;
  // Stores into the fixed slots are checked: a field beyond the 1,024 slots fails with the
  // field-limit error, an index beyond the 32 slots or a key beyond its 128 fields with the
  // index-limit error, each for the query's table.
  void SetFieldDefinition(int32_t Index, std::unique_ptr<TFieldDefinition> Definition);
  void SetFieldCount(int32_t Value);
  uint8_t IndexCount() const { return FIndexCount; }
  TIndexDefinition* IndexDefinition(int32_t Slot) const;
  void SetIndexDefinition(int32_t Slot, std::unique_ptr<TIndexDefinition> Definition);
  // Secondary indexes in slots 1 to 30.
  void SetIndexCount(int32_t Value);
  void SetIndexKeyField(TIndexDefinition& Definition, int32_t Position, uint16_t FieldNum,
                        bool Descending) const;

  // ---- Clause lists ----
  TSourceTable* MasterSourceTable() const {
    return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
  }
  const std::vector<std::unique_ptr<TSourceTable>>& SourceTables() const { return FSourceTables; }
  const std::vector<std::unique_ptr<TSourceTable>>& ExtraTables() const { return FExtraTables; }
  size_t ExtraTableCount() const { return FExtraTables.size(); }
  TSourceTable* ExtraTable(size_t Index) const { return FExtraTables.at(Index).get(); }
  const std::vector<std::unique_ptr<TJoinExpression>>& JoinExpressions() const {
    return FJoinExpressions;
  }
  const std::vector<std::unique_ptr<TResultField>>& ResultFields() const { return FResultFields; }
  const std::vector<TResultField*>& HiddenResultFields() const { return FHiddenResultFields; }
  const std::vector<std::unique_ptr<TOrderByField>>& OrderByFields() const {
    return FOrderByFields;
  }
  const std::vector<std::unique_ptr<TGroupByField>>& GroupByFields() const {
    return FGroupByFields;
  }
  const std::vector<std::unique_ptr<TUpdateField>>& UpdateFields() const { return FUpdateFields; }
  const std::vector<std::unique_ptr<TUpdateValue>>& UpdateValues() const { return FUpdateValues; }
  const std::vector<std::unique_ptr<TCreateField>>& CreateFields() const { return FCreateFields; }
  const std::vector<std::unique_ptr<TCreateIndex>>& CreateIndexes() const { return FCreateIndexes; }
  TCreateIndex* CreateTextIndex() const { return FCreateTextIndex.get(); }
  TExpToken* WhereExpressionTokens() const { return FWhereExpressionTokens.Get(); }
  TExpToken* HavingExpressionTokens() const { return FHavingExpressionTokens.Get(); }
  TExpToken* ScanExpressionTokens() const { return FScanExpressionTokens.Get(); }
  TExpToken* TempScanExpressionTokens() const { return FTempScanExpressionTokens.Get(); }

  // ---- Join analysis (engine/sql/join/table_analysis.cpp) ----
  // The correlation names of the tables an expression reads, joined by ";" (one name for one
  // table), and whether it mixes tables; columns are bound to their source tables on the way.
  std::string GetExpressionTables(TExpToken* Expression, bool& MixesTables);
  // The union of two table lists; CannotCombine when they name different tables (two single
  // names then give "a;b", longer lists an empty one).
  static std::string MergeTableLists(const std::string& List1, const std::string& List2,
                                     bool& CannotCombine);
  // A comparison or LIKE between columns of different tables, or IN or BETWEEN whose tested
  // value and another argument read different tables, alone or under NOT, AND and OR.
  bool ContainsJoinCondition(TExpToken* Expression);
  // AND-adds a condition to the WHERE clause, which takes it over.
  void AddWhereExpressionTokens(TExpToken* Condition);
  // Whether Table or one of its inner-join ancestors is the target of a join of JoinType.
  bool IsUnderJoinType(TJoinType JoinType, const TSourceTable* Table) const;

  // ---- WHERE optimisation and join ordering (engine/sql/optimise) ----
  // Preparation, in the order PrepareJoinsAndWhere runs them. The FROM list chained by
  // cartesian joins (join orders 1..n in FROM order); each JOIN ... ON clause made a join from
  // its source table; right outer joins run from their other end; the WHERE clause split into
  // single-table conditions, inner joins and the scan expression.
  void ChainSourceTables();
  void AddJoinExpressions(bool AllowUnknownTypes);
  void ReverseRightOuterJoins();
  void SeparateWhereExpression();
  void SortSourceTablesByJoinOrder();
  void RenumberJoinOrders();
  void RemoveRedundantJoins();
  void VerifyWhereExpression(bool AllowUnknownTypes);
  void VerifyScanExpression(bool AllowUnknownTypes);
  void VerifyJoins(bool AllowUnknownTypes);
  void ReduceJoins();
  // The join and WHERE steps of preparing a SELECT (UPDATE and DELETE: separation before
  // type-checking); the source tables must be open.
  void PrepareJoinsAndWhere(bool AllowUnknownTypes);
  // Join tree queries. Every walk visits a table once.
  bool IsInnerJoinTarget(const TSourceTable* Table) const;
  // The table holding a join of JoinType to Table; nullptr for none.
  TSourceTable* GetJoinParent(TJoinType JoinType, const TSourceTable* Table) const;
  // The topmost table above Table through inner, else left outer, else right outer parents.
  TSourceTable* GetJoinRoot(TSourceTable* Table) const;
  // Whether Below is reachable from Table through joins that are not cartesian.
  bool IsJoinedBelow(const TSourceTable* Table, const TSourceTable* Below) const;
  // Whether Table is the target of a join other than Join that has a condition.
  bool IsOtherJoinTarget(const TJoin* Join, const TSourceTable* Table) const;
  // Turns the joins on the way from Table's root around, so that Table becomes the root;
  // without ClimbProducts only as far as the top of its inner joins.
  void MakeRootTable(TJoinType JoinType, TSourceTable* Table, bool ClimbProducts = true);
  void MakeInnerRoot(TSourceTable* Table);
  bool HasJoins() const;
  // Execution, in the order ApplyWhereAndJoinOrder runs them.
  void WriteWherePlanHeader();
  void DistributeWhereConditions(int Pass);
  void BuildWhereFilters(int Pass, TExpToken* Condition, TSourceTable* Table);
  TOptimizeLevel GetJoinOptimizeLevel();
  bool SmallerDriverAvailable();
  TSourceTable* MakeSmallestTableDriver();
  // Every join condition reads only tables whose join order is at most its target's.
  bool JoinsAreValid() const;
  void OrderJoins();
  std::string WriteJoinPlan() const;
  // The WHERE plan header and pass 1, the join ordering (unless an existing index gives the
  // order), pass 2; on open source tables whose filters ResetSourceFilters dropped.
  void ApplyWhereAndJoinOrder(bool OrderGivenByIndex);
  int64_t TotalWhereCost() const { return FTotalWhereCost; }

  // ---- Column lookups and verifier field callbacks (engine/sql/resolve/column_lookup.cpp) ----
  // With a qualifier the table of that correlation name, when it has the field ("*", and an
  // empty name when allowed, answer the table itself); without one the first table in list
  // order that has it ("*" or an allowed empty name: the first table). FieldNum is 0 for "*".
  TSourceTable* FindSourceTable(const std::string& AliasName, const std::string& FieldName,
                                uint16_t& FieldNum, bool AllowEmptyName) const;
  // The table of that correlation name, or the first table for an empty name.
  TSourceTable* FindSourceTableByAlias(const std::string& AliasName) const;
  // The first column with that qualifier and source field name, or without a qualifier the
  // first whose source field name or result name matches; aggregates only when allowed (the
  // result name matches any column).
  TResultField* FindResultField(bool AllowAggregates, const std::string& FieldName,
                                uint16_t& ResultNum, const std::string& AliasName) const;
  TResultField* FindResultFieldByExpression(const TExpToken* Expression) const;
  // Each answers whether it resolved the column, and binds it: source table, field number,
  // correlation name and type (VerifyResultField: the result column's number and type).
  static bool VerifySelectField(void* ClientData, TExpToken* FieldToken);
  static bool VerifyConditionField(void* ClientData, TExpToken* FieldToken);
  static bool VerifyAggregateArgumentField(void* ClientData, TExpToken* FieldToken);
  static bool VerifyResultField(void* ClientData, TExpToken* FieldToken);

  // ---- Select columns and clause items (engine/sql/resolve) ----
  // Called by the select-list parser for a column that is an aggregate call (its text given),
  // or an expression that contains aggregate calls: classifies the aggregate, or makes each
  // call a hidden column of its own.
  void ClassifyAggregate(TResultField& Column, const std::string& Text);
  void AddHiddenAggregates(TExpToken* Expression);
  // Expands "*", checks the column count, type-checks, names and numbers the columns, and
  // checks aggregates, IN sub-selects and set operations.
  void ResolveSelectColumns();
  // Inserts one column per visible field of Table at Position; answers the next position.
  size_t ExpandAllColumns(TSourceTable& Table, size_t Position, int32_t Line, int32_t Column);
  // The given name cut to its last 60 characters, else the source name (or "Expression"),
  // prefixed by the aggregate; made unique among the columns before position Position.
  std::string AutoResultName(const std::string* SourceName, const std::string& GivenName,
                             TResultCalculation CalculationType, size_t Position) const;
  static std::string MakeNumberedName(const std::string& BaseName, int32_t Number);
  void ReplaceAggregatesByColumns(TExpToken* Expression);
  // HAVING: aggregate arguments bound, aggregate calls replaced by the result columns that
  // compute them, then the condition checked against the result columns.
  void ResolveHavingClause();
  void ResolveHavingAggregates(TExpToken*& Expression);
  void ResolveOrderByColumns();
  void ResolveGroupByColumns();
  void CheckDistinctColumns();
  // INSERT and UPDATE: target columns tied to the target table ("*" expanded when allowed),
  // their count matched with the values; the values type-checked against them.
  void ResolveUpdateColumns(bool AllowExpansion);
  // Inserts the target table's visible fields as target columns at Position, at the "*"'s
  // place in the text; answers the position behind them.
  size_t ExpandUpdateColumns(size_t Position, int32_t Line, int32_t Column);
  void VerifyUpdateValues(bool AllowUnknownTypes);
  void AddInsertSelectValues();
  bool HasExpressions() const { return FHasExpressions; }
  bool HasRunSums() const { return FHasRunSums; }
  bool HasAvgs() const { return FHasAvgs; }
  bool HasStdDevs() const { return FHasStdDevs; }
  bool HasAggregateCalcs() const { return FHasAggregateCalcs; }
  bool ContainsCalcFields() const { return FContainsCalcFields; }
  bool ContainsNonCalcFields() const { return FContainsNonCalcFields; }
  bool HasBlobFields() const { return FHasBlobFields; }
  bool HasBlobExpressions() const { return FHasBlobExpressions; }

  // ---- SELECT execution (engine/sql/exec/select_*.cpp, row_*.cpp, group_rows.cpp) ----
  // The executors of a canned result; each answers false when the abort-progress callback
  // stopped it, true otherwise.
  bool ExecuteSingleGroupSelect();
  bool ExecuteGroupedSelect();
  // Rows appended as they come; with Distinct only a row the result does not hold yet,
  // found by the digest of its bytes.
  bool ExecuteRowSelect(bool Distinct);
  bool ExecuteIdentitySelect();
  // Result rows: the source rows' values into Row (a record buffer of the result table), the
  // expression columns that are no aggregate expressions, and the aggregate expressions from
  // the finished values of the row.
  void CopySourceRowToResult(uint8_t* Row);
  void ComputeResultRow(uint8_t* Row);
  void ComputeAggregateExpressions(uint8_t* Row);
  // Adds the aggregates of NewRow into GroupRow; 11950 naming the column when a sum leaves its
  // type.
  void AccumulateAggregates(uint8_t* NewRow, uint8_t* GroupRow);
  // AVG and STDDEV from their sums and counts.
  void FinishAggregates(uint8_t* Row);
  // RUNSUM: the totals start from the first row and add each further row's values into it.
  struct TRunningTotal {
    bool IsNull = true;
    std::vector<uint8_t> Value;
  };
  void StartRunningSums(uint8_t* Row, std::vector<TRunningTotal>& Totals);
  void AddRunningSums(uint8_t* Row, std::vector<TRunningTotal>& Totals);
  bool EvaluateHaving(uint8_t* Row);
  // The rows at most this query's result holds: TOP n and, for the statement's own query, the
  // statement's row limit; -1 for no limit.
  int32_t ResultRowLimit() const;
  // Whether reading may stop before the source ends: no grouping, DISTINCT, HAVING, set
  // operations or ORDER BY other than one an existing index gives.
  bool MayStopEarly() const;
  // True once RowCount source rows were taken and reading may stop there.
  bool RowLimitReached(int32_t RowCount) const;
  // Keeps the result at most TOP-limit rows long while rows arrive in another order than the
  // result's: Row is appended unless the table is full and its ORDER BY key is not below the
  // last kept one's. Spare is a work buffer of the result record size.
  void AddTopRow(uint8_t* Row, uint8_t* Spare);
  // Deletes rows from the end of the result's primary index until at most Limit remain.
  void TrimResultRows(int32_t Limit);
  // The row stepping of the driver table and the tables joined to it.
  bool FirstSourceRow();
  bool LastSourceRow();
  bool NextSourceRow();
  bool PriorSourceRow();
  bool RefreshSourceRow();
  bool ScanExpressionPasses();
  bool TempScanExpressionPasses();
  // Evaluation entry points for the changing statements: without any field, on a row of
  // another query's result (ResultQuery's result table), and on the current source rows.
  void EvaluateConstantValue(TExpToken& Expression);
  void EvaluateResultValue(TExpToken& Expression, TDataQuery& ResultQuery, const uint8_t* Row);
  void EvaluateSourceValue(TExpToken& Expression);
  // The BLOB values the source cursors opened for a row, released.
  void FreeSourceBlobs();
  // The field reader of result rows: ClientData is the query whose result table RecordData
  // is a row of; the field node's number is the result column's.
  static bool ReadResultField(void* ClientData, const void* RecordData, TExpToken* FieldToken);

  // ---- Set operations and IN sub-selects (engine/sql/exec/merge_*.cpp, sub_selects.cpp) ----
  // Merges the operands' results, left to right, into this first query's canned result;
  // nothing without operands. False when the abort-progress callback stopped it.
  bool ExecuteMerge();
  // The "Merge" index on the record hash for one operand (unique for the kinds without ALL,
  // rows of equal hash then removed), made the result cursor's index; dropped again, the
  // cursor back on its primary index.
  void AddMergeIndex(TMergeType Type);
  void DropMergeIndex();
  // How many rows of this IN sub-select's result equal the IN node's tested value, which the
  // evaluator has just evaluated. The filter on the result cursor is built and activated once
  // per execution (with its plan lines); a canned result's values are read then too and answer
  // every later row, else the filter is reset for each.
  int32_t BuildSubSelectFilter(TExpToken* NextToken);
  // The equality of the sub-select's column with a constant holding the tested value.
  TExpToken* BuildSubSelectFilterTokens(TExpToken* InToken);
  // The first outer row of an execution: the filter built, added and activated, with its
  // plan lines, and the result's values read when they can answer.
  void AddSubSelectFilter(TExpToken* NextToken);
  // Reads this execution's sorted values of the result when Equality (the filter's tree) may
  // be answered from them.
  void LoadSubSelectValues(const TExpToken& Equality);
  // Installs the evaluator's sub-select hook (once).
  static void InstallSubSelectHook();
  // The first query's text or bytes column at Visible made as long as the operands' there.
  void WidenForMergeQueries(size_t Visible, TFieldDefinition& Field) const;

  // ---- SELECT preparation and result tables (engine/sql/exec) ----
  // PrepareSelect opens the source tables, resolves the columns and clauses and decides the
  // result: live (the single source table's own cursor, filtered and mapped) or canned (a
  // table of its own that execution fills, left open on the result cursor).
  void PrepareSelect();
  bool SingleRowResult() const { return FSingleRowResult; }
  // Answered from an index (COUNT(*), MIN or MAX of an indexed column) and that index.
  bool SimpleFunctionResult() const { return FSimpleFunctionResult; }
  uint8_t SimpleFunctionIndexPos() const { return FSimpleFunctionIndexPos; }
  // An existing index of the driver table gives the ORDER BY (0 primary, 1.. secondary).
  bool OrderByExistingIndex() const { return FOrderByExistingIndex; }
  uint8_t OrderByIndexPos() const { return FOrderByIndexPos; }
  bool OrderByContainsExpressions() const { return FOrderByContainsExpressions; }
  bool CanUseLiveResult() const;
  bool AnswerFromIndex();
  void OrderByMatchesIndex();
  // The result cursor's table made from the columns and clauses, and opened.
  void CreateResultTable();
  // The driver cursor of a live result shows the result columns.
  void MapLiveResultFields();
  // Opens the source tables in FROM order; the locale follows the first unless LOCALE says.
  void OpenSourceTables();
  // The tables LASTAUTOINC() and IDENT_CURRENT() name: shared, read-only, refreshed at each
  // execution (a missing cursor then raises the execution error).
  void OpenExtraTables();
  void RefreshExtraTables();
  void InitializeRecordBuffers();
  // The query's statement changes this table (the target of INSERT, UPDATE or DELETE).
  bool IsStatementTarget(const TSourceTable& Table) const;

 private:
  friend class TQueryParser;

  // The table name the slot-limit errors carry.
  std::string LimitTableName() const;

  // Execution (engine/sql/exec): the plan head and footer by the kind of query, the
  // executors of the statement kinds and the transaction statements.
  void AddPlanHead();
  void AddPlanFooter();
  // False when the executor was stopped through the abort-progress callback.
  bool ExecuteStatementKind(TDataCursor*& ResultSet);
  bool ExecuteSelect(TDataCursor*& ResultSet);
  bool ExecuteChanges();
  // The "Tables Involved" plan section of SELECT, INSERT ... SELECT, UPDATE and DELETE: every
  // source cursor refreshed and, with a plan, listed with its way of opening and its rows.
  void AddTablesInvolved();

  // ---- INSERT, UPDATE and DELETE (engine/sql/exec/prepare_changes.cpp, store_row.cpp,
  // change_transaction.cpp, execute_insert.cpp, change_rows.cpp) ----
  void PrepareInsert();
  void PrepareUpdate();
  void PrepareDelete();
  // The values of one row into the target's record buffer; each value read by Evaluate.
  void StoreUpdateValues(const std::function<void(TExpToken&)>& Evaluate);
  // Executors; each answers false when the abort-progress callback stopped it.
  bool ExecuteInsertValues();
  bool ExecuteInsertSelect();
  bool ExecuteUpdate();
  bool ExecuteDelete();
  // The row loop UPDATE and DELETE share.
  bool ChangeSourceRows(bool DeleteRows);
  // The plan sections of UPDATE and DELETE and the filters and join order they set up.
  void PrepareChangeRows();
  // NoCursorChangeDetection of every source cursor on the target's table.
  void SetNoCursorChangeDetection(bool Value);
  // The statement's own transaction around INSERT ... SELECT, UPDATE and DELETE: started
  // unless the target's directory is in one, a step after each changed row (Changed rows
  // so far), and its end.
  bool StartChangeTransaction();
  void ChangeTransactionStep(bool OwnTransaction, int32_t Changed);
  void EndChangeTransaction(bool OwnTransaction, bool Aborted, int32_t Changed);
  void RollbackChangeTransaction(bool OwnTransaction);
  bool ExecuteDefinition();
  void ExecuteTransactionStatement();

  // Definition and maintenance statements (engine/sql/exec/prepare_*.cpp, execute_*.cpp).
  // PrepareResultDirectory opens the directory the statement's table name points to (its
  // path part, the in-memory directory for "Memory", else the statement's own) and makes the
  // closed cursor on the table; the kinds' preparations then turn the parsed items into the
  // field and index definition slots.
  void PrepareResultDirectory();
  void PrepareDefinitionKind();
  void ClearDefinitions();
  void PrepareCreateTable();
  void PrepareCreateIndex();
  void PrepareAlterTable();
  // The executors; each leaves the cursor closed however it ends.
  void ExecuteCreateTable();
  void ExecuteCreateIndex();
  void ExecuteAlterTable();
  void ExecuteEmptyTable();
  void ExecuteOptimizeTable();
  void ExecuteTransferTable();
  void ExecuteRepairTable();
  void ExecuteUpgradeTable();
  void ExecuteDropTable();
  void ExecuteRenameTable();
  void ExecuteDropIndex();
  // The cursor's flags every execution starts with; IF EXISTS of a missing table answers
  // False (nothing to do).
  void SetResultTableFlags(bool Exclusive);
  bool ResultTableToWorkOn();
  // The definition slots as the cursor's operations take them.
  std::vector<TFieldDefinition> FieldDefinitionList() const;
  void FillIndexDefinitions(std::array<TIndexDefinition, MAX_QUERY_INDEXES>& Slots) const;
  // The stop words to pass: only when STOP WORDS was written.
  std::vector<std::string> StopWordList() const;
  // The cursor's callbacks, relayed to the statement's (the query as client data).
  static void QueryProgressCallback(void* ClientData, uint16_t PercentDone);
  static void QuerySteppedProgressCallback(void* ClientData, const std::string& Step,
                                           uint16_t PercentDone);
  static void QueryDataLostCallback(void* ClientData, uint8_t Cause, const std::string& ContextInfo,
                                    bool& Continue, bool& StopAsking);
  static void QueryLogCallback(void* ClientData, const std::string& LogMessage);

  // Tree and identity.
  TQueryStatement* FQueryStatement;
  TDataQuery* FParentQuery = nullptr;
  std::vector<std::unique_ptr<TDataQuery>> FSubQueries;
  std::vector<std::unique_ptr<TDataQuery>> FMergeQueries;
  bool FIsOpen = false;
  uint8_t FQueryType = qtNone;
  TSubSelectType FSubSelectType = TSubSelectType::stNone;
  TMergeType FMergeType = TMergeType::mtNone;
  bool FUsingParentheses = false;
  std::string FStatementText;

  // Parsed flags and values.
  bool FNoCaseIndex = false;
  bool FUniqueIndex = false;
  bool FIdentityOnly = false;
  bool FDistinctResult = false;
  bool FGroupedResult = false;
  bool FHavingResult = false;
  bool FOrderedResult = false;
  bool FAutoOrderedResult = false;
  bool FOrderByCaseInsensitive = false;
  bool FSelectAllColumns = false;
  bool FJoinedResult = false;
  bool FNoJoinOptimizations = false;
  bool FJoinOptimizeCosts = false;
  bool FHasWhereExpression = false;
  bool FHasHavingExpression = false;
  int32_t FTopRows = -1;
  int32_t FRangeStart = -1;
  int32_t FRangeEnd = -1;

  // Execution results.
  double FExecutionTime = 0;
  int32_t FRowsAffected = 0;
  bool FWantLiveResult = false;
  int32_t FMaxNumOfRows = -1;
  bool FLiveResult = false;
  bool FInPlaceResult = false;

  // Target and result.
  std::string FResultTableName;
  std::string FNewResultTableName;
  bool FResultExclusive = false;
  std::string FResultIndexName;
  std::string FResultFile;
  TDataDirectory* FResultDataDirectory = nullptr;
  TDataCursor* FResultTable = nullptr;
  bool FHasBlobFields = false;

  // Transfer options.
  char FDelimiter = 0;
  bool FHeaders = false;
  std::unique_ptr<zplat::TStringList> FFields;
  std::string FDateFormat = "yyyy-mm-dd";
  std::string FTimeFormat = "hh:mm:ss.zzz ampm";
  char FDecSeparator = '.';
  bool FForceIndexRebuild = false;

  // Table definition.
  bool FEncrypted = false;
  std::string FEncryptionPassword;
  int32_t FLocaleID = 0;
  int32_t FIndexPageSize = 4096;
  int32_t FBlobBlockSize = 512;
  std::string FDescription;
  uint16_t FUserMajorVersion = 1;
  uint16_t FUserMinorVersion = 0;
  int32_t FLastAutoInc = -1;
  bool FNoBackups = false;
  int32_t FCommitInterval = 0;
  bool FCommitFlush = false;
  bool FEncryptedSet = false;
  bool FLocaleIDSet = false;
  bool FIndexPageSizeSet = false;
  bool FBlobBlockSizeSet = false;
  bool FDescriptionSet = false;
  bool FUserMajorVersionSet = false;
  bool FUserMinorVersionSet = false;
  bool FCommitIntervalSet = false;
  bool FOnlyIfExists = false;
  bool FOnlyIfNotExists = false;
  std::unique_ptr<zplat::TStringList> FStopWords;
  bool FStopWordsSet = false;
  TCharSet FSpaceChars;
  TCharSet FIncludeChars;
  bool FSpaceCharsSet = false;
  bool FIncludeCharsSet = false;
  bool FStructureAltered = false;
  uint16_t FFieldCount = 0;
  std::array<std::unique_ptr<TFieldDefinition>, MAX_QUERY_FIELDS> FFieldDefinitions;
  uint8_t FIndexCount = 0;
  std::array<std::unique_ptr<TIndexDefinition>, MAX_QUERY_INDEXES> FIndexDefinitions;

  // Transactions.
  std::unique_ptr<zplat::TStringList> FTransactionTables;

  // Clause lists.
  std::vector<std::unique_ptr<TResultField>> FResultFields;
  std::vector<TResultField*> FHiddenResultFields;  // not owned: they stand in FResultFields
  std::vector<std::unique_ptr<TOrderByField>> FOrderByFields;
  std::vector<std::unique_ptr<TGroupByField>> FGroupByFields;
  std::vector<std::unique_ptr<TSourceTable>> FSourceTables;
  std::vector<std::unique_ptr<TSourceTable>> FExtraTables;
  std::vector<std::unique_ptr<TJoinExpression>> FJoinExpressions;
  std::vector<std::unique_ptr<TUpdateField>> FUpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> FUpdateValues;
  // The work buffer a value meets its column in, kept from row to row of a change.
  std::vector<uint8_t> FStoreBuffer;
  std::vector<std::unique_ptr<TCreateField>> FCreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> FCreateIndexes;
  std::unique_ptr<TCreateIndex> FCreateTextIndex;

  // Expression trees.
  TOwnedTokens FWhereExpressionTokens;
  TOwnedTokens FHavingExpressionTokens;
  TOwnedTokens FScanExpressionTokens;
  TOwnedTokens FTempScanExpressionTokens;

  // Select-column resolution.
  bool FHasExpressions = false;
  bool FHasRunSums = false;
  bool FHasAvgs = false;
  bool FHasStdDevs = false;
  bool FHasAggregateCalcs = false;
  bool FContainsCalcFields = false;
  bool FContainsNonCalcFields = false;
  bool FHasBlobExpressions = false;
  // Hidden columns made while the select list is parsed; ResolveSelectColumns moves them
  // into FResultFields.
  std::vector<std::unique_ptr<TResultField>> FPendingHiddenFields;
  // Each aggregate call of an expression column with the hidden column that stands for it
  // until ReplaceAggregatesByColumns makes the call a reference to that column.
  std::vector<std::pair<const TExpToken*, const TResultField*>> FHiddenAggregateCalls;

  // SELECT preparation.
  bool FSingleRowResult = false;
  bool FSimpleFunctionResult = false;
  uint8_t FSimpleFunctionIndexPos = 0;
  bool FOrderByExistingIndex = false;
  uint8_t FOrderByIndexPos = 0;
  bool FOrderByContainsExpressions = false;
  void PrepareLiveResult();
  void PrepareCannedResult();
  void BuildResultFields(std::vector<TFieldDefinition>& Fields);
  void BuildResultIndexes(std::array<TIndexDefinition, MAX_QUERY_INDEXES>& Slots,
                          uint8_t& SecondaryCount) const;
  bool AllowUnknownTypes() const;

  // Preparation and optimiser state.
  std::vector<TSourceTable*> FLastSmallestTable;  // not owned
  uint32_t FSubSelectFilterHandle = 0;
  // The tested value of the current outer row, which the IN filter's constant reads on reset.
  TOwnedTokens FSubSelectOuterValue;
  // This execution's sorted values of a canned IN sub-select result; none when the filter
  // answers.
  struct TSubSelectValuesDelete {
    void operator()(TSubSelectValues* Values) const;
  };
  std::unique_ptr<TSubSelectValues, TSubSelectValuesDelete> FSubSelectValues;

  // WHERE optimisation: the costs of this execution's optimised WHERE filters.
  bool FWhereCostSet = false;
  int64_t FTotalWhereCost = 0;
  // The eligible driver's candidate (join ordering, engine/sql/optimise).
  TSourceTable* SmallestEligibleTable();
  bool IsEligibleDriver(TSourceTable* Table);
  void MoveSourceTableBefore(TSourceTable* Table, TSourceTable* Before, bool Move);
  TExpToken* SeparateCondition(TExpToken* Node);
  TExpToken* SeparateJoinCondition(TExpToken* Node);
  void AddScanExpressionTokens(TExpToken* Condition);
  void HoistProductJoins();
  void AddTempScanExpressionTokens(TExpToken* Condition);

  // SELECT execution: the row loop the executors share, with the step each takes for an
  // accepted row (Row built from the source rows, Spare a second work buffer); false when
  // the abort-progress callback stopped it.
  bool RunRowLoop(const std::function<void(uint8_t* Row, uint8_t* Spare)>& Step);
  bool ExecuteCannedSelect();
  void AddCannedPlanLines();
  void AddIndexOrderPlanLine(uint8_t IndexPos, const std::string& IndexName,
                             const std::string& TableName);
  bool ExecuteSimpleFunction(uint8_t* Row);
  // Stores Value (a field value of SourceType, NULL when IsNull) into Column of Row with the
  // column's conversion, and the hidden AVG and STDDEV columns.
  void StoreColumnValue(const TResultField& Column, uint8_t* Row, uint8_t SourceType,
                        const uint8_t* Value, uint16_t Size, bool IsNull);
  [[noreturn]] void SumOverflowError(const TResultField& Column) const;
};

}  // namespace zeltim
