// Preparing INSERT, UPDATE and DELETE: the target (the first source table) and the other
// source tables opened, the target columns and values resolved and type-checked, and for
// UPDATE and DELETE the joins and the WHERE clause set up as a SELECT's are.
#include "engine/sql/query/data_query.h"

namespace zeltim {

void TDataQuery::PrepareInsert() {
  OpenSourceTables();
  InitializeRecordBuffers();
  AddInsertSelectValues();
  ResolveUpdateColumns(true);
  VerifyUpdateValues(AllowUnknownTypes());
  OpenExtraTables();
}

void TDataQuery::PrepareUpdate() {
  const bool allowUnknown = AllowUnknownTypes();
  OpenSourceTables();
  InitializeRecordBuffers();
  ChainSourceTables();
  AddJoinExpressions(allowUnknown);
  ReverseRightOuterJoins();
  const bool where = FWhereExpressionTokens.Get() != nullptr;
  // The clause is split first and its parts type-checked once the SET values are.
  if (where) SeparateWhereExpression();
  SortSourceTablesByJoinOrder();
  RenumberJoinOrders();
  RemoveRedundantJoins();
  if (FQueryType == qtUpdate) {
    ResolveUpdateColumns(false);
    VerifyUpdateValues(allowUnknown);
  }
  VerifyWhereExpression(allowUnknown);
  VerifyScanExpression(allowUnknown);
  if (HasJoins()) {
    VerifyJoins(allowUnknown);
    ReduceJoins();
    if (FWhereExpressionTokens.Get() != nullptr) SeparateWhereExpression();
  }
  OpenExtraTables();
}

void TDataQuery::PrepareDelete() { PrepareUpdate(); }

}  // namespace zeltim
