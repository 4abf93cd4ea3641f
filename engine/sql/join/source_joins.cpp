// A source table's opening, its record buffer and field lookups, and its list of joins: adding
// to it, finding in it, freeing it, the join orders down the tree, the reduction and type check
// of the conditions, and the position a join depends on.
#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

// A call on an open cursor returns at once, so its WantLive changes nothing. The directory and the
// cursor are made only where missing, and ones set beforehand are used as they are.
void TSourceTable::Open(void* /*ClientData*/, bool WantLive) {
  if (CursorOpen()) return;
  TQueryStatement* statement = FDataQuery->QueryStatement();
  TDataDirectory* own = statement->DataDirectory();
  TDataSession* session = own->DataSession();
  // An empty directory name stands for the statement's own directory.
  const std::string name = FDirectoryName.empty() ? own->Name() : FDirectoryName;
  const std::string path = FDirectoryName.empty() ? own->Directory() : FDirectoryName;
  if (FDataDirectory == nullptr) {
    FDataDirectory = session->OpenDataDirectory(name, path, own->KeepTablesOpen(), false, false);
  }
  if (FDataCursor == nullptr) {
    auto cursor = std::make_unique<TDataCursor>(FDataDirectory);
    cursor->SetTableName(FTableName);
    SetDataCursor(cursor.release());
  }
  FDataCursor->SetReadOnly(!WantLive);
  FDataCursor->SetExclusive(FExclusive);
  FDataCursor->SetSourceTable(true);
  FDataCursor->OpenCursor(false);
  FRecordSize = FDataCursor->RecordSize();
  // An empty buffer fails the size test in ReadRecord and PutJoinTargetsAtEnd, so either one
  // allocates it anew for the record size of the cursor just opened.
  FCurRecordBuffer.clear();
}

void TSourceTable::InitializeCurRecordBuffer() {
  FRecordSize = FDataCursor != nullptr ? FDataCursor->RecordSize() : 0;
  FCurRecordBuffer.assign(FRecordSize, 0);
}

// Zero means that no field was found or that the cursor is not open; the caller cannot tell these
// apart.
uint16_t TSourceTable::FindField(const std::string& SourceFieldName) const {
  if (FDataCursor == nullptr || !FDataCursor->IsOpen()) return 0;
  const TFieldDefinition* field = FDataCursor->GetPhysicalFieldDefinitionByName(SourceFieldName);
  return field != nullptr ? field->FieldNum : 0;
}

// FieldName is written only on success; when zero comes back it still holds the caller's text.
uint16_t TSourceTable::FindFirstFieldName(std::string& FieldName) const {
  if (FDataCursor == nullptr || !FDataCursor->IsOpen()) return 0;
  const TFieldDefinition* field = FDataCursor->GetPhysicalFieldDefinitionByPos(1);
  if (field == nullptr) return 0;
  FieldName = field->FieldName;
  return field->FieldNum;
}

// Takes over NextJoinToken, which the guard holds from the first line. A condition for a target
// already joined with the same type, or with jtNone, is added to that join; a target joined with
// another type gets a second entry in the list.
void TSourceTable::AddJoin(TJoinType NewJoinType, TExpToken* NextJoinToken,
                           TSourceTable* NewTargetTable) {
  TExpTokenGuard condition(NextJoinToken);
  for (const auto& join : FJoins) {
    if (join->TargetTable() != NewTargetTable) continue;
    if (join->JoinType() == NewJoinType || join->JoinType() == TJoinType::jtNone) {
      join->AddJoinTokens(NewJoinType, condition.Release());
      return;
    }
  }
  FJoins.push_back(TJoin::Create(this, NewJoinType, condition.Get(), NewTargetTable));
  condition.Release();
}

TJoin* TSourceTable::GetJoin(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const {
  for (const auto& join : FJoins) {
    if (join->JoinType() == NewJoinType && join->TargetTable() == NewTargetTable) {
      return join.get();
    }
  }
  return nullptr;
}

bool TSourceTable::IsJoinedTo(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const {
  return GetJoin(NewJoinType, NewTargetTable) != nullptr;
}

void TSourceTable::FreeJoins() {
  // Emptied before the joins go, so that nothing reaches a join half freed.
  std::vector<std::unique_ptr<TJoin>> joins;
  joins.swap(FJoins);
  joins.clear();
}

// This table's own order must be set first, since the others are counted from it: from 0, its
// targets all get 1 and their targets 2. A jtNone join is passed over with everything below it, so
// those tables keep their old orders.
void TSourceTable::BumpJoinOrders() {
  for (const auto& join : FJoins) {
    if (join->JoinType() == TJoinType::jtNone) continue;
    join->TargetTable()->SetJoinOrder(static_cast<uint16_t>(FJoinOrder + 1));
    join->TargetTable()->BumpJoinOrders();
  }
}

// Handles this table's joins only, not those further down. Where parts must not go to the WHERE
// clause, the target's cursor should already be open: ConditionOptimizeLevel gives olNone for a
// closed one, which sends a whole single-table condition to the scan condition.
void TSourceTable::ReduceJoins() {
  for (const auto& join : FJoins) {
    if (join->JoinTokens() != nullptr) join->ReduceJoinExpression();
  }
}

void TSourceTable::VerifyJoins(bool AllowUnknownTypes) {
  TExpressionVerifier& verifier = FDataQuery->QueryStatement()->ExpressionVerifier();
  for (const auto& join : FJoins) {
    if (join->JoinTokens() == nullptr) continue;
    verifier.SetFieldCallback(static_cast<TQueryContext*>(FDataQuery),
                              &TDataQuery::VerifyConditionField);
    verifier.VerifyExpression(join->JoinTokens(), true, AllowUnknownTypes);
    // With AllowUnknownTypes even a condition of a known, non-boolean type passes here.
    if (join->JoinTokens()->DataType() != dtBoolean && !AllowUnknownTypes) {
      verifier.ExpectedExpressionError(join->JoinTokens(), "boolean expression");
    }
  }
}

// The one-based place of the last sibling whose target this join, or a join below it, reads; 0 if
// there is none. If the third join reads the targets of the first and second, the result is 2.
// InitializeJoins gives up the current row on 0, as stepping the earlier joins could not help.
int32_t TSourceTable::GetJoinPosition(const TJoin* ExistingJoin) const {
  int32_t position = 0;
  for (size_t i = 0; i < FJoins.size(); ++i) {
    const TJoin* join = FJoins[i].get();
    // The join itself is left out because its condition normally reads its own target, which would
    // count as a dependency.
    if (join != ExistingJoin && ExistingJoin->DependsUpon(join->TargetTable())) {
      position = static_cast<int32_t>(i + 1);
    }
  }
  return position;
}

void TSourceTable::AddJoinScanTokens(TExpToken* NextJoinToken) {
  // Released first, so that the member no longer owns nodes that become part of the combined tree.
  TExpToken* tree = FJoinScanTokens.Release();
  AndExpTokens(tree, NextJoinToken);
  FJoinScanTokens.Set(tree);
}

}  // namespace zeltim
