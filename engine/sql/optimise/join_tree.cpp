// The join tree as the planning reshapes it: questions about parents, roots and what lies
// below a table, turning the joins above a table around so that it becomes the root, the
// join orders kept in step with the source-table list, and the removal of joins a condition
// made redundant. Every walk visits a table once, so that a tree that (for a while) joins two
// tables both ways cannot loop.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

namespace {

// Reshapes the tree by moving TJoin objects between the tables that own them: ReleaseJoin takes a
// join out of one table's list and InsertJoin gives it to another. Tables keep no link to their
// parents, so a parent is found by searching the joins of all source tables. The order of
// FSourceTables and the JoinOrder numbers are two records of one sequence, and a method that
// changes the first leaves the second stale until RenumberJoinOrders runs. A tree that breaks the
// expected shape ends in ExecuteError with this message, and the steps after those checks count on
// that call not returning.
constexpr const char* JOIN_OPTIMIZATION_ERROR = "Internal error: join optimization error";

bool Contains(const std::vector<const TSourceTable*>& Tables, const TSourceTable* Table) {
  return std::find(Tables.begin(), Tables.end(), Table) != Tables.end();
}

}  // namespace

// The join is found by address and its ownership passes to the caller, so a caller that ignores
// the result destroys the join. A join that is not in this table's list gives nullptr.
std::unique_ptr<TJoin> TSourceTable::ReleaseJoin(const TJoin* Join) {
  for (auto it = FJoins.begin(); it != FJoins.end(); ++it) {
    if (it->get() != Join) continue;
    // Moved out before the erase, which would otherwise delete the join along with its slot.
    std::unique_ptr<TJoin> taken = std::move(*it);
    FJoins.erase(it);
    return taken;
  }
  return nullptr;
}

void TSourceTable::InsertJoin(int32_t Position, std::unique_ptr<TJoin> Join) {
  // Positions outside the list are pulled to its ends: in a list of two joins, -3 inserts at 0 and
  // 9 inserts at 2.
  const size_t at = std::min(static_cast<size_t>(std::max(Position, 0)), FJoins.size());
  Join->SetSourceTable(this);
  FJoins.insert(FJoins.begin() + static_cast<std::ptrdiff_t>(at), std::move(Join));
}

// Joins without a condition count too, so the plain chain of a comma list already makes this true.
bool TDataQuery::HasJoins() const {
  for (const auto& table : FSourceTables) {
    if (!table->Joins().empty()) return true;
  }
  return false;
}

// Matches the exact join type, and the first match in source-table order wins if several joins
// lead to the table.
TSourceTable* TDataQuery::GetJoinParent(TJoinType JoinType, const TSourceTable* Table) const {
  for (const auto& source : FSourceTables) {
    for (const auto& join : source->Joins()) {
      if (join->JoinType() == JoinType && join->TargetTable() == Table) return source.get();
    }
  }
  return nullptr;
}

bool TDataQuery::IsInnerJoinTarget(const TSourceTable* Table) const {
  return GetJoinParent(TJoinType::jtInner, Table) != nullptr;
}

// Climbs inner, left outer and right outer joins but not jtNone, so the root found is the top of
// one FROM item and not of the whole product.
TSourceTable* TDataQuery::GetJoinRoot(TSourceTable* Table) const {
  std::vector<const TSourceTable*> visited;
  TSourceTable* table = Table;
  while (table != nullptr && !Contains(visited, table)) {
    visited.push_back(table);
    TSourceTable* parent = GetJoinParent(TJoinType::jtInner, table);
    if (parent == nullptr) parent = GetJoinParent(TJoinType::jtLeftOuter, table);
    if (parent == nullptr) parent = GetJoinParent(TJoinType::jtRightOuter, table);
    if (parent == nullptr) return table;
    table = parent;
  }
  // Reached for a null table, or when the climb comes back to a table it has already visited; that
  // table is then the answer.
  return table;
}

// Searches downwards with a list of pending tables, leaving out jtNone joins. Because the target
// is compared before the visited check, asking whether a table lies below itself gives true if the
// joins lead back to it.
bool TDataQuery::IsJoinedBelow(const TSourceTable* Table, const TSourceTable* Below) const {
  std::vector<const TSourceTable*> visited{Table};
  std::vector<const TSourceTable*> pending{Table};
  while (!pending.empty()) {
    const TSourceTable* table = pending.back();
    pending.pop_back();
    for (const auto& join : table->Joins()) {
      if (join->JoinType() == TJoinType::jtNone) continue;
      const TSourceTable* target = join->TargetTable();
      if (target == Below) return true;
      if (Contains(visited, target)) continue;
      visited.push_back(target);
      pending.push_back(target);
    }
  }
  return false;
}

// Asks whether a join other than the given one leads to the table with a condition. Joins without
// tokens do not count, as they claim no particular link.
bool TDataQuery::IsOtherJoinTarget(const TJoin* Join, const TSourceTable* Table) const {
  for (const auto& source : FSourceTables) {
    for (const auto& join : source->Joins()) {
      if (join.get() != Join && join->TargetTable() == Table && join->JoinTokens() != nullptr) {
        return true;
      }
    }
  }
  return false;
}

// With Move false the two tables trade places, otherwise Table is taken out and put directly
// before the other. From a, b, c, with c as Table and a as Before, the swap gives c, b, a and the
// move gives c, a, b.
void TDataQuery::MoveSourceTableBefore(TSourceTable* Table, TSourceTable* Before, bool Move) {
  auto find = [this](const TSourceTable* Wanted) {
    return std::find_if(FSourceTables.begin(), FSourceTables.end(),
                        [Wanted](const auto& Item) { return Item.get() == Wanted; });
  };
  auto table = find(Table);
  auto before = find(Before);
  if (table == FSourceTables.end() || before == FSourceTables.end()) {
    ExecuteError(JOIN_OPTIMIZATION_ERROR);
  }
  if (!Move) {
    std::iter_swap(table, before);
    return;
  }
  if (table < before) return;
  std::unique_ptr<TSourceTable> taken = std::move(*table);
  FSourceTables.erase(table);
  // The erase has invalidated the earlier iterators, so the position of Before is looked up
  // afresh.
  FSourceTables.insert(find(Before), std::move(taken));
}

// Collects the joins from the table up to its root and then reverses them one by one. With inner
// joins from a to b and b to c, making c the root first turns a-b into b-a and then b-c into c-b,
// and the list a, b, c becomes b, a, c and finally c, b, a. A table that is already the root has
// an empty path and nothing changes.
void TDataQuery::MakeRootTable(TJoinType JoinType, TSourceTable* Table, bool ClimbProducts) {
  // The chain of parents up to the root, each table met once.
  std::vector<const TSourceTable*> visited;
  std::vector<std::pair<TSourceTable*, TJoin*>> path;
  TSourceTable* table = Table;
  for (;;) {
    if (Contains(visited, table)) ExecuteError(JOIN_OPTIMIZATION_ERROR);
    visited.push_back(table);
    TSourceTable* parent = GetJoinParent(JoinType, table);
    // Inner joins on the way up to or above a right outer join have to be turned as well, or the
    // table would stop short of the root.
    if (parent == nullptr && JoinType == TJoinType::jtRightOuter) {
      parent = GetJoinParent(TJoinType::jtInner, table);
    }
    if (parent == nullptr && ClimbProducts) parent = GetJoinParent(TJoinType::jtNone, table);
    if (parent == nullptr) break;
    TJoin* join = nullptr;
    for (const auto& candidate : parent->Joins()) {
      if (candidate->TargetTable() == table) join = candidate.get();
    }
    if (join == nullptr) ExecuteError(JOIN_OPTIMIZATION_ERROR);
    path.emplace_back(table, join);
    table = parent;
  }
  // From the top down each join is turned around, its parent becoming its target.
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    TSourceTable* child = step->first;
    TJoin* join = step->second;
    TSourceTable* parent = join->SourceTable();
    // Counted before the join is released, as the number decides whether the child swaps places
    // with its parent or moves in front of it.
    const bool manyJoins = parent->Joins().size() > 1;
    std::unique_ptr<TJoin> taken = parent->ReleaseJoin(join);
    if (taken == nullptr) ExecuteError(JOIN_OPTIMIZATION_ERROR);
    taken->SetTargetTable(parent);
    taken->SetSourceTable(child);
    taken->FlipJoinTokens();
    // Once its ends are exchanged, a right outer join keeps the same rows as a left outer join, so
    // its type has to change with them. Inner joins read the same both ways.
    if (taken->JoinType() == TJoinType::jtRightOuter) taken->SetJoinType(TJoinType::jtLeftOuter);
    // Asked for in a statement of its own, because within one call taken could already be emptied
    // by the move when its pointer is read.
    const int32_t position = child->GetJoinPosition(taken.get());
    child->InsertJoin(position, std::move(taken));
    MoveSourceTableBefore(child, parent, manyJoins);
    if (manyJoins) {
      // The child's other targets follow it to the front. With a joined to b and d, and b joined
      // to c, making b the root turns the list a, b, c, d first into b, a, c, d and then into b,
      // c, a, d.
      for (const auto& other : child->Joins()) {
        if (other->TargetTable() != parent) {
          MoveSourceTableBefore(other->TargetTable(), parent, true);
        }
      }
    }
  }
}

// The renumbering belongs to the turn, since JoinsAreValid compares these numbers. OrderJoins uses
// this method both to try a driver and to restore the former one.
void TDataQuery::MakeInnerRoot(TSourceTable* Table) {
  MakeRootTable(TJoinType::jtInner, Table);
  RenumberJoinOrders();
}

// Numbers the tables from 1 and links each to the next by a join without a condition: a, b, c
// become 1, 2, 3 with joins a-b and b-c. Later steps replace or drop these links.
void TDataQuery::ChainSourceTables() {
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    FSourceTables[i]->SetJoinOrder(static_cast<uint16_t>(i + 1));
    if (i + 1 < FSourceTables.size()) {
      FSourceTables[i]->AddJoin(TJoinType::jtNone, nullptr, FSourceTables[i + 1].get());
    }
  }
}

void TDataQuery::SortSourceTablesByJoinOrder() {
  // Sorting moves the owning pointers and not the tables, so the table pointers held by the joins
  // stay valid. Tables that compare equal keep their present sequence.
  std::stable_sort(FSourceTables.begin(), FSourceTables.end(), [](const auto& A, const auto& B) {
    return CompareSourceTablesByJoinOrder(A.get(), B.get()) < 0;
  });
}

// Works in the opposite direction to the sort: the list is taken as right and the numbers are made
// to follow it without gaps.
void TDataQuery::RenumberJoinOrders() {
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    FSourceTables[i]->SetJoinOrder(static_cast<uint16_t>(i + 1));
  }
}

// Drops a link without a condition when a join with a condition reaches the same table. If the
// chain is a-b, b-c and a condition joins a to c, then b-c goes and a-b stays.
void TDataQuery::RemoveRedundantJoins() {
  for (const auto& table : FSourceTables) {
    const auto& joins = table->Joins();
    // Runs backwards because ReleaseJoin shortens this list, which shifts only the entries already
    // handled.
    for (size_t i = joins.size(); i-- > 0;) {
      TJoin* join = joins[i].get();
      // Order 1 is the driver, which nothing may join to, so a bare link into it is dropped even
      // if no other join leads there.
      const bool toDriver =
          join->JoinType() == TJoinType::jtNone && join->TargetTable()->JoinOrder() == 1;
      if (IsOtherJoinTarget(join, join->TargetTable())) {
        // Two joins with conditions into one table cannot both be kept in a tree, so this is
        // reported to the user and not settled by dropping one.
        if (join->JoinTokens() != nullptr) {
          QueryStatement()->ExpressionVerifier().GeneralError(
              join->JoinTokens(), "Table correlation name " + join->TargetTable()->AliasName() +
                                      " is the target of multiple " +
                                      "join conditions in the WHERE or JOIN clause");
        }
        table->ReleaseJoin(join);
      } else if (toDriver) {
        table->ReleaseJoin(join);
      }
    }
  }
  HoistProductJoins();
}

void TDataQuery::HoistProductJoins() {
  // A comma is a product of whole FROM items: a cartesian join hanging below the target of a
  // left outer join would vanish with that target's unmatched rows (and repeat nothing when it
  // has no rows), so it moves up to the table that holds the outer join.
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& table : FSourceTables) {
      for (const auto& join : table->Joins()) {
        if (join->JoinType() != TJoinType::jtNone) continue;
        if (!IsUnderJoinType(TJoinType::jtLeftOuter, table.get())) continue;
        TSourceTable* outerTarget = table.get();
        // Climbs inner joins to the table that the outer join targets. With a left outer joined to
        // b, b inner joined to c and a product from c to d, the climb goes from c to b, the holder
        // is a, and the product becomes a-d.
        for (size_t guard = 0; guard <= FSourceTables.size(); ++guard) {
          if (GetJoinParent(TJoinType::jtLeftOuter, outerTarget) != nullptr) break;
          outerTarget = GetJoinParent(TJoinType::jtInner, outerTarget);
          if (outerTarget == nullptr) ExecuteError(JOIN_OPTIMIZATION_ERROR);
        }
        TSourceTable* holder = GetJoinParent(TJoinType::jtLeftOuter, outerTarget);
        if (holder == nullptr) ExecuteError(JOIN_OPTIMIZATION_ERROR);
        std::unique_ptr<TJoin> taken = table->ReleaseJoin(join.get());
        // Appended at the end, so the product comes after the joins the holder already has, the
        // outer join among them.
        holder->InsertJoin(static_cast<int32_t>(holder->Joins().size()), std::move(taken));
        moved = true;
        break;
      }
      // The move has changed the join lists being walked, so both loops are left and the search
      // starts again. It repeats until a pass moves nothing, which also lifts products out of
      // nested outer joins one level at a time.
      if (moved) break;
    }
  }
}

}  // namespace zeltim
