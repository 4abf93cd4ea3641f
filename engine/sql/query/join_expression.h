// TJoinExpression, one JOIN ... ON clause as the statement wrote it: the join type, the
// table after JOIN and the ON condition, which the query's join planning later hands on.
#pragma once

#include <cstdint>

#include "engine/sql/query/query_items.h"

namespace zeltim {

class TDataQuery;
class TSourceTable;

// jtNone is a cartesian product (no condition). A right outer join lives only until the join
// planning turns it around into a left outer one; there is no full outer join.
enum class TJoinType : uint8_t { jtNone, jtInner, jtLeftOuter, jtRightOuter };

class TJoinExpression {
 public:
  explicit TJoinExpression(TDataQuery* Owner) : FDataQuery(Owner) {}
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TDataQuery* DataQuery() const { return FDataQuery; }
  TJoinType JoinType() const { return FJoinType; }
  void SetJoinType(TJoinType Value) { FJoinType = Value; }
  // The joined table; one of the query's source tables, not owned.
  TSourceTable* TargetTable() const { return FTargetTable; }
  void SetTargetTable(TSourceTable* Value) { FTargetTable = Value; }
  TExpToken* JoinTokens() const { return FJoinTokens.Get(); }
  // Takes the tree over, freeing the one held before.
  void SetJoinTokens(TExpToken* Value) { FJoinTokens.Set(Value); }
  // Hands the condition on to a join, which then owns it.
  TExpToken* ReleaseJoinTokens() { return FJoinTokens.Release(); }

 private:
  TDataQuery* FDataQuery;
  TJoinType FJoinType = TJoinType::jtNone;
  TSourceTable* FTargetTable = nullptr;
  TOwnedTokens FJoinTokens;
};

}  // namespace zeltim
