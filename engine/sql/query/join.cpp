/*
 * Manages a join's condition, which grows by AND, and the handle of its filter on the target's
 * cursor; a join still holding a handle reaches through its target table when destroyed, so that
 * table must outlive it.
 */
#include "engine/sql/query/join.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

TJoin::TJoin(TSourceTable* Owner, TJoinType JoinType, TExpToken* NextJoinToken,
             TSourceTable* TargetTable)
    : FSourceTable(Owner), FTargetTable(TargetTable), FJoinType(JoinType) {
  FJoinTokens.Set(NextJoinToken);
}

TJoin::~TJoin() {
  // A destructor raises nothing: the filter goes with the cursor at the latest.
  try {
    DropJoinFilter();
  } catch (...) {
  }
}

void TJoin::AddJoinTokens(TJoinType NewJoinType, TExpToken* NextJoinToken) {
  FJoinType = NewJoinType;
  if (NextJoinToken == nullptr) return;
  // Released first, since Set frees the tree still held, which would be part of the combined one.
  TExpToken* tree = FJoinTokens.Release();
  AndExpTokens(tree, NextJoinToken);
  FJoinTokens.Set(tree);
}

void TJoin::DropJoinFilter() {
  if (FJoinFilterHandle == 0) return;
  const int32_t handle = FJoinFilterHandle;
  // Cleared before the drop, so a throwing DropFilter isn't retried with the same handle.
  FJoinFilterHandle = 0;
  TDataCursor* cursor = FTargetTable->DataCursor();
  if (cursor != nullptr && cursor->IsOpen() && cursor->FilterHandles().FindObject(handle)) {
    cursor->DropFilter(handle);
  }
}

}  // namespace zeltim
