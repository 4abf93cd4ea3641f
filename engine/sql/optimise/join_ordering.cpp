// Choosing the driver of a joined query: the eligible table with the fewest (already
// filtered) records becomes the root of the join tree when the join conditions stay at least
// as optimisable and every condition still reads only tables above its target; the plan
// shows the declared order and the one kept.
#include <algorithm>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

// Rates the joins as they stand and then tries smaller drivers one after another until a tree
// passes or no candidate is left. Each trial turns the tree around in place, rates it again and
// checks it, and a failed trial is undone by turning the former driver back to the root.
// FLastSmallestTable is the memory between trials: OrderJoins fills it and IsEligibleDriver
// refuses the tables in it. The rating starts at olFull, so a query without join conditions counts
// as full, and it also writes each join's own level into that join.
TOptimizeLevel TDataQuery::GetJoinOptimizeLevel() {
  TOptimizeLevel level = olFull;
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      if (join->JoinTokens() == nullptr) continue;
      const TOptimizeLevel joinLevel = join->ConditionOptimizeLevel(join->JoinTokens());
      join->SetJoinOptimizeLevel(joinLevel);
      level = TDataCursor::EvaluateAndOptimizeLevels(level, joinLevel);
    }
  }
  return level;
}

// A candidate must be the target of an inner join, because MakeInnerRoot climbs inner joins only.
// If its parent lies under a left outer join, that climb would stop at the outer join's target and
// never reach the root.
bool TDataQuery::IsEligibleDriver(TSourceTable* Table) {
  const bool changes = FQueryType != qtSelect;
  if (changes && Table == MasterSourceTable()) return false;
  TSourceTable* parent = GetJoinParent(TJoinType::jtInner, Table);
  if (parent == nullptr || IsUnderJoinType(TJoinType::jtLeftOuter, parent)) return false;
  // In a statement that changes data, the master table may not be displaced, so tables whose root
  // is the master are refused as well.
  if (changes && GetJoinRoot(Table) == MasterSourceTable()) return false;
  return std::find(FLastSmallestTable.begin(), FLastSmallestTable.end(), Table) ==
         FLastSmallestTable.end();
}

// One table with scan tokens is enough to rule out reordering for the whole query, as is the
// NOJOINOPTIMIZE setting. The result is then nullptr, which callers read as no candidate.
TSourceTable* TDataQuery::SmallestEligibleTable() {
  if (FNoJoinOptimizations) return nullptr;
  for (const auto& table : FSourceTables) {
    if (table->JoinScanTokens() != nullptr) return nullptr;
  }
  TSourceTable* smallest = nullptr;
  for (const auto& table : FSourceTables) {
    if (!IsEligibleDriver(table.get())) continue;
    // The strict comparison keeps the earlier table when two have equal counts.
    if (smallest == nullptr ||
        table->DataCursor()->RecordCount() < smallest->DataCursor()->RecordCount()) {
      smallest = table.get();
    }
  }
  return smallest;
}

// A tie does not justify a turn: with 500 records in the driver, a candidate needs 499 or fewer.
bool TDataQuery::SmallerDriverAvailable() {
  TSourceTable* candidate = SmallestEligibleTable();
  TSourceTable* driver = MasterSourceTable();
  return candidate != nullptr && candidate != driver &&
         candidate->DataCursor()->RecordCount() < driver->DataCursor()->RecordCount();
}

// Returns the driver as it was before the turn, which OrderJoins needs to undo a failed trial.
TSourceTable* TDataQuery::MakeSmallestTableDriver() {
  TSourceTable* driver = MasterSourceTable();
  TSourceTable* candidate = SmallestEligibleTable();
  if (candidate != nullptr &&
      candidate->DataCursor()->RecordCount() < driver->DataCursor()->RecordCount()) {
    MakeInnerRoot(candidate);
  }
  return driver;
}

void TDataQuery::OrderJoins() {
  // This level is the yardstick for all trials, so it has to be taken before the first turn.
  const TOptimizeLevel declared = GetJoinOptimizeLevel();
  AddPlanLine("Join Ordering");
  AddPlanLine(std::string(13, '-'));
  AddPlanLine("");
  AddPlanLine(WriteJoinPlan());
  AddPlanLine("");
  if (!FNoJoinOptimizations) {
    AddPlanLine("Optimizer will attempt to re-order the joins to a more optimal order");
    AddPlanLine(
        "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to "
        "leave the joins in their declared order");
    AddPlanLine("");
  }
  // Tables left over from an earlier run would be refused as already tried.
  FLastSmallestTable.clear();
  bool tried = false;
  bool kept = false;
  // The number of tables bounds the trials, and the loop ends early once a tree is kept or no
  // smaller driver remains.
  for (size_t trial = 0; trial < FSourceTables.size() && !kept; ++trial) {
    if (!SmallerDriverAvailable()) break;
    tried = true;
    TSourceTable* previous = MakeSmallestTableDriver();
    // The driver is asked for again after the turn, so the entry is the driver as it then stands
    // and not the one just replaced.
    FLastSmallestTable.push_back(MasterSourceTable());
    const TOptimizeLevel level = GetJoinOptimizeLevel();
    // A drop from full to partial or none is worse, and so is one from partial to none. A declared
    // level of olNone cannot get worse, so the validity check alone decides then.
    const bool worse =
        (declared == olFull && level != olFull) || (declared == olPartial && level == olNone);
    // JoinsAreValid compares join orders, which MakeInnerRoot has already renumbered for the
    // turned tree.
    if (!worse && JoinsAreValid()) {
      kept = true;
    } else {
      MakeInnerRoot(previous);
    }
  }
  if (kept) {
    AddPlanLine("Optimized Join Ordering");
    AddPlanLine(std::string(23, '-'));
    AddPlanLine("");
    AddPlanLine(WriteJoinPlan());
    AddPlanLine("");
  } else if (!tried && FNoJoinOptimizations) {
    AddPlanLine(
        "The joins have not been attempted to be optimized due to the inclusion of the "
        "NOJOINOPTIMIZE clause");
    AddPlanLine("");
  } else {
    // This branch serves both a query with no smaller driver to try and one whose trials were all
    // turned back.
    AddPlanLine("The joins are already in optimal order and cannot be optimized any further");
    AddPlanLine("");
  }
}

std::string TDataQuery::WriteJoinPlan() const {
  const TSourceTable* driver = MasterSourceTable();
  if (driver == nullptr) return "";
  std::string plan =
      "The driver table is the " + driver->TableName() + " table (" + driver->AliasName() + ")";
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      const TSourceTable& target = *join->TargetTable();
      plan += "\r\n\r\n";
      const TExpToken* scan = target.JoinScanTokens();
      const bool cartesian = join->JoinType() == TJoinType::jtNone;
      if (join->JoinTokens() == nullptr && scan == nullptr && !cartesian) continue;
      // The bracket before the alias stays open here, and both continuations below start by
      // closing it.
      plan += "The " + table->TableName() + " table (" + table->AliasName() +
              ") is joined to the " + target.TableName() + " table (" + target.AliasName();
      if (cartesian && join->JoinTokens() == nullptr && scan == nullptr) {
        plan += ") with a " + std::string("CARTESIAN JOIN");
        continue;
      }
      // A join that is neither inner nor left outer is worded as cartesian, even when it has a
      // condition or its target has a scan expression to print.
      const char* typeText = join->JoinType() == TJoinType::jtInner       ? "INNER JOIN"
                             : join->JoinType() == TJoinType::jtLeftOuter ? "LEFT OUTER JOIN"
                                                                          : "CARTESIAN JOIN";
      plan += std::string(") with the ") + typeText + " expression:" + "\r\n\r\n";
      if (join->JoinTokens() != nullptr) {
        plan += ExpTokensToText(join->JoinTokens());
        // The target's scan condition is printed with the join condition, as both restrict the
        // rows taken from that table.
        if (scan != nullptr) plan += std::string(" ") + "AND" + " " + ExpTokensToText(scan);
      } else {
        plan += ExpTokensToText(scan);
      }
    }
  }
  return plan;
}

}  // namespace zeltim
