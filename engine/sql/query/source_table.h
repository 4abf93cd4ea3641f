// TSourceTable, a table a query reads or changes: a FROM entry, a joined table, the target of
// INSERT, UPDATE or DELETE, or a table LASTAUTOINC names. It keeps the name, correlation name
// and position the statement gave it, and owns the cursor it is read through once opened.
// It is the data source of the statement's column nodes, answering through that cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/tree/exp_data_source.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/join_expression.h"
#include "engine/sql/query/query_items.h"
#include "engine/storage/engine/property.h"

namespace zeltim {

class TDataQuery;
class TDataCursor;
class TDataDirectory;

class TSourceTable final : public TExpDataSource {
 public:
  explicit TSourceTable(TDataQuery* Owner) : FDataQuery(Owner) {}
  static std::unique_ptr<TSourceTable> Create(TDataQuery* Owner) {
    return std::make_unique<TSourceTable>(Owner);
  }
  // Closes and frees the cursor, then gives the directory back to its session.
  ~TSourceTable();
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  // The source table a node of this layer's trees reads: nullptr for a node without one or
  // whose data source is something else (a cursor of a filter).
  static TSourceTable* Of(const TExpToken* Node);

  // As the data source of its column nodes: the table name, and TEXTSEARCH, TEXTOCCURS and
  // LASTAUTOINC answered by the table's own cursor, so that a row the statement tests itself
  // gets the same answer as a filter on that cursor. Without a cursor: false and 0.
  std::string DataSourceTableName() const override { return FTableName; }
  bool DataSourceTextSearch(uint16_t FieldNumber, const std::string& FieldName,
                            std::string_view SearchWords, std::string_view Value) override;
  int32_t DataSourceTextOccurs(uint16_t FieldNumber, const std::string& FieldName,
                               std::string_view SearchWords, std::string_view Value) override;
  int32_t DataSourceLastAutoIncID() override;

  TDataQuery* DataQuery() const { return FDataQuery; }
  // Kept for the callers that knew the owner by that name.
  TDataQuery* Owner() const { return FDataQuery; }

  const std::string& TableName() const { return FTableName; }
  // Only while the cursor is not open. The name as written in the statement: a path part
  // ("\" is a delimiter too) gives the directory ("Memory" for the in-memory database, else
  // the folder); without one the directory stays empty, which stands for the statement's own.
  // The data-file extension is dropped. A table without a correlation name yet takes the
  // table name as its correlation name.
  void SetTableName(const std::string& Value);
  const std::string& DirectoryName() const { return FDirectoryName; }
  const std::string& AliasName() const { return FAliasName; }
  // Only while the cursor is not open.
  void SetAliasName(const std::string& Value);

  bool CursorOpen() const;
  TDataCursor* DataCursor() const { return FDataCursor; }
  // Takes the cursor over; it is freed with the table.
  void SetDataCursor(TDataCursor* Value);
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  // Takes one use of the directory over; it is closed through its session with the table.
  void SetDataDirectory(TDataDirectory* Value) { FDataDirectory = Value; }

  ZELTIM_PROPERTY(uint16_t, JoinOrder) = 0;
  ZELTIM_PROPERTY(uint16_t, OutputOrder) = 0;
  ZELTIM_PROPERTY(bool, Exclusive) = false;
  ZELTIM_PROPERTY(int32_t, Line) = 0;
  ZELTIM_PROPERTY(int32_t, Column) = 0;

 public:
  // ---- Opening and joins (engine/sql/join/source_joins.cpp) ----
  // Opens the table's directory through the statement's session and the table's own cursor
  // on it: read-only unless WantLive, exclusive as written, marked as a source-table cursor.
  void Open(void* ClientData, bool WantLive);
  // A zeroed buffer of the cursor's record size: every column NULL.
  void InitializeCurRecordBuffer();
  uint8_t* CurRecordBuffer() {
    return FCurRecordBuffer.empty() ? nullptr : FCurRecordBuffer.data();
  }
  uint16_t RecordSize() const { return FRecordSize; }
  // The field number of a physical field of the table by name, 0 for none.
  uint16_t FindField(const std::string& SourceFieldName) const;
  uint16_t FindFirstFieldName(std::string& FieldName) const;
  const std::vector<std::unique_ptr<TJoin>>& Joins() const { return FJoins; }
  // AND-adds the condition to a join to NewTargetTable of the same type (or a cartesian one,
  // which takes the new type), else appends a new join.
  void AddJoin(TJoinType NewJoinType, TExpToken* NextJoinToken, TSourceTable* NewTargetTable);
  bool IsJoinedTo(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const;
  TJoin* GetJoin(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const;
  // Frees every join of the table (their filters dropped).
  void FreeJoins();
  // Every non-cartesian target, down the tree, takes this table's join order + 1.
  void BumpJoinOrders();
  void ReduceJoins();
  // Type-checks every join condition as a Boolean condition with the condition field
  // callback.
  void VerifyJoins(bool AllowUnknownTypes);
  // The position after the last of this table's joins on whose target ExistingJoin depends;
  // 0 for none.
  int32_t GetJoinPosition(const TJoin* ExistingJoin) const;
  TExpToken* JoinScanTokens() const { return FJoinScanTokens.Get(); }
  void AddJoinScanTokens(TExpToken* NextJoinToken);
  // Join planning (engine/sql/optimise): a join taken out of the table's list (nullptr when
  // the table does not hold it), and a join put in at Position (clamped to the list).
  std::unique_ptr<TJoin> ReleaseJoin(const TJoin* Join);
  void InsertJoin(int32_t Position, std::unique_ptr<TJoin> Join);
  bool BeginOfTable() const { return FBeginOfTable; }
  bool EndOfTable() const { return FEndOfTable; }

  // ---- Stepping (engine/sql/join/join_stepping.cpp) ----
  // The current row is read into the record buffer; rows not in use and rows failing the
  // join scan condition are passed by. At an end the buffer is cleared (every column NULL).
  void FirstRecord();
  void LastRecord();
  void NextRecord();
  void PriorRecord();
  // Reads forward from the cursor's current position (after the current row was deleted).
  void RefreshRecord();
  // The first (last) combination of this table's row with rows of every table joined below
  // it; false when there is none. The join type is not used.
  bool FirstRecordRead(TJoinType JoinType = TJoinType::jtNone);
  bool LastRecordRead(TJoinType JoinType = TJoinType::jtNone);
  bool NextRecordRead();
  bool PriorRecordRead();
  // The next (prior) combination of the targets of joins 0 to JoinPos, the last turning
  // fastest; false below position 0.
  bool PriorJoinReadNext(int32_t JoinPos);
  bool PriorJoinReadPrior(int32_t JoinPos);
  bool RefreshRecordRead();

 private:
  // Every table joined below stands at its end (its beginning when Backward) with a cleared
  // buffer, so that all their columns read NULL and no filter is built from an empty row.
  void PutJoinTargetsAtEnd(bool Backward);
  // Starts every join in order for the current row; a join that finds nothing and depends
  // on an earlier sibling's target moves the earlier joins on first. False when no
  // combination exists.
  bool InitializeJoins(bool Backward);
  bool StepJoins(int32_t JoinPos, bool Backward);
  void ReadRecord(bool Backward);
  bool PassesJoinScan();

  std::vector<uint8_t> FCurRecordBuffer;
  uint16_t FRecordSize = 0;
  std::vector<std::unique_ptr<TJoin>> FJoins;
  bool FBeginOfTable = false;
  bool FEndOfTable = false;
  TOwnedTokens FJoinScanTokens;

 private:
  TDataQuery* FDataQuery;
  TDataDirectory* FDataDirectory = nullptr;
  TDataCursor* FDataCursor = nullptr;
  std::string FDirectoryName;
  std::string FTableName;
  std::string FAliasName;
};

// Ascending by output order or by join order: -1, 0 or 1.
int CompareSourceTablesByOutputOrder(const TSourceTable* Item1, const TSourceTable* Item2);
int CompareSourceTablesByJoinOrder(const TSourceTable* Item1, const TSourceTable* Item2);

}  // namespace zeltim
