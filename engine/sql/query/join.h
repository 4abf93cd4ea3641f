// TJoin, one edge of a query's join tree: it leads from a source table to the table joined to
// it and carries the condition that links them, the filter built from that condition on the
// target's cursor, and what the optimiser learned about it. Its algorithms (the condition's
// reduction, the filter and the start of the target's rows) live in engine/sql/join.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/sql/query/join_expression.h"
#include "engine/sql/query/query_items.h"

namespace zeltim {

class TSourceTable;

class TJoin {
 public:
  // The join takes the condition over (none for a cartesian join).
  TJoin(TSourceTable* Owner, TJoinType JoinType, TExpToken* NextJoinToken,
        TSourceTable* TargetTable);
  static std::unique_ptr<TJoin> Create(TSourceTable* Owner, TJoinType JoinType,
                                       TExpToken* NextJoinToken, TSourceTable* TargetTable) {
    return std::make_unique<TJoin>(Owner, JoinType, NextJoinToken, TargetTable);
  }
  // Drops the join filter; the condition goes with the join.
  ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable* SourceTable() const { return FSourceTable; }
  TSourceTable* TargetTable() const { return FTargetTable; }
  TJoinType JoinType() const { return FJoinType; }
  // Join planning turns a join around or hangs it from another table.
  void SetSourceTable(TSourceTable* Value) { FSourceTable = Value; }
  void SetTargetTable(TSourceTable* Value) { FTargetTable = Value; }
  void SetJoinType(TJoinType Value) { FJoinType = Value; }
  TExpToken* JoinTokens() const { return FJoinTokens.Get(); }
  // Takes the tree over, freeing the one held before.
  void SetJoinTokens(TExpToken* Value) { FJoinTokens.Set(Value); }
  int32_t JoinFilterHandle() const { return FJoinFilterHandle; }
  TOptimizeLevel JoinOptimizeLevel() const { return FJoinOptimizeLevel; }
  void SetJoinOptimizeLevel(TOptimizeLevel Value) { FJoinOptimizeLevel = Value; }
  bool ScanTokensGenerated() const { return FScanTokensGenerated; }

  // Sets the type and AND-adds the condition (nothing for none).
  void AddJoinTokens(TJoinType NewJoinType, TExpToken* NextJoinToken);
  // Drops the filter from the target's cursor; the next start builds it afresh.
  void DropJoinFilter();

  // ---- Condition (engine/sql/join/join_reduce.cpp) ----
  // Mirrors every comparison under NOT, AND and OR, so that the condition reads from the
  // other end.
  void FlipJoinTokens();
  // Moves the parts of the condition that do not link the target to the tables above it to
  // the WHERE clause or to the target's row-by-row scan condition.
  void ReduceJoinExpression();
  // Whether the condition (or that of a join below the target) compares a column of
  // ParentTable.
  bool DependsUpon(const TSourceTable* ParentTable) const;
  // How well the target's cursor can use the condition as a filter: what a filter built from
  // it reports.
  TOptimizeLevel ConditionOptimizeLevel(TExpToken* Condition) const;

  // ---- Filter and start (engine/sql/join/join_filter.cpp) ----
  // A filter tree for the target's cursor: every part that reads only other tables becomes a
  // constant holding its current value and linked to the part it came from, so that a reset
  // evaluates it again for the next row.
  TExpToken* BuildNextJoinFilter(TExpToken* NextToken, void* ClientData,
                                 pEvaluateFieldCallback FieldCallback, int32_t LocaleID);
  // Adds and activates the filter the first time (writing its plan lines), else resets it for
  // the current rows above.
  void BuildJoinFilter();
  // Builds or resets the filter and moves the target onto its first row (its last when
  // Backward). False when the target has none, except for a left outer join.
  bool InitializeJoin(bool Backward = false);

 private:
  TSourceTable* FSourceTable;
  TSourceTable* FTargetTable;
  TJoinType FJoinType;
  TOwnedTokens FJoinTokens;
  int32_t FJoinFilterHandle = 0;
  TOptimizeLevel FJoinOptimizeLevel = olNone;
  bool FScanTokensGenerated = false;
};

}  // namespace zeltim
