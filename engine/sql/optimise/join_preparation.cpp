// Preparing a query's joins: the JOIN ... ON clauses hung from the table each condition
// starts from, right outer joins run from their other end, the WHERE, scan and join
// conditions type-checked, and the order in which a SELECT, an UPDATE and a DELETE take
// these steps.
#include <string>

#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

bool IsAndOr(const TExpToken* Node) {
  return Node->TokenType() == etBINARY &&
         (Node->TokenOperator() == eoAND || Node->TokenOperator() == eoOR);
}

// The first column's table under Node that is not Skip; nullptr for none.
TSourceTable* FirstTableOtherThan(const TExpToken* Node, const TSourceTable* Skip) {
  if (Node == nullptr) return nullptr;
  if (Node->TokenType() == etFIELD) {
    TSourceTable* table = TSourceTable::Of(Node);
    return table != Skip ? table : nullptr;
  }
  if (TSourceTable* table = FirstTableOtherThan(Node->LeftExpToken(), Skip)) return table;
  if (TSourceTable* table = FirstTableOtherThan(Node->RightExpToken(), Skip)) return table;
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    if (TSourceTable* table = FirstTableOtherThan(argument, Skip)) return table;
  }
  return nullptr;
}

TSourceTable* FirstTable(const TExpToken* Node) { return FirstTableOtherThan(Node, nullptr); }

// The table a JOIN condition starts from: the one it links the target to.
TSourceTable* JoinSourceTable(const TExpToken* Node, const TSourceTable* Target) {
  if (Node == nullptr) return nullptr;
  if (IsAndOr(Node)) {
    TSourceTable* left = JoinSourceTable(Node->LeftExpToken(), Target);
    TSourceTable* right = JoinSourceTable(Node->RightExpToken(), Target);
    if (left == nullptr) return right;
    if (right == nullptr) return left;
    return right->JoinOrder() > left->JoinOrder() ? right : left;
  }
  if (Node->TokenType() == etUNARY && Node->TokenOperator() == eoNOT) {
    return JoinSourceTable(Node->LeftExpToken(), Target);
  }
  if (IsComparisonNode(Node)) {
    TSourceTable* left = FirstTable(Node->LeftExpToken());
    TSourceTable* right = FirstTable(Node->RightExpToken());
    if (left == nullptr || right == nullptr) return nullptr;
    if (left != Target) return left;
    return right != Target ? right : nullptr;
  }
  if ((Node->TokenType() == etEXTBINARY || Node->TokenType() == etFUNC) &&
      !Node->ArgumentExpTokens().empty() && FirstTable(Node->ArgumentExpTokens()[0]) != nullptr) {
    return FirstTableOtherThan(Node, Target);
  }
  return nullptr;
}

// A column of a table that comes after Order in the join order; nullptr for none. Columns of
// another query (an IN sub-select's) are not this query's tables.
const TSourceTable* TableAfter(const TDataQuery& Query, const TExpToken* Node, uint16_t Order) {
  if (Node == nullptr) return nullptr;
  if (Node->TokenType() == etFIELD) {
    if (Node->SourceObject() != nullptr &&
        TDataQuery::FromSourceObject(Node->SourceObject()) != &Query) {
      return nullptr;
    }
    const TSourceTable* table = TSourceTable::Of(Node);
    return table != nullptr && table->JoinOrder() > Order ? table : nullptr;
  }
  if (const TSourceTable* table = TableAfter(Query, Node->LeftExpToken(), Order)) return table;
  if (const TSourceTable* table = TableAfter(Query, Node->RightExpToken(), Order)) return table;
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    if (const TSourceTable* table = TableAfter(Query, argument, Order)) return table;
  }
  return nullptr;
}

std::string InvalidCorrelationMessage(const std::string& AliasName) {
  return "Table correlation name " + AliasName + " in JOIN clause " + "expression is invalid";
}

}  // namespace

void TDataQuery::AddJoinExpressions(bool AllowUnknownTypes) {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  for (const auto& expression : FJoinExpressions) {
    TExpToken* condition = expression->JoinTokens();
    TSourceTable* target = expression->TargetTable();
    if (condition == nullptr || target == nullptr) continue;
    verifier.SetFieldCallback(static_cast<TQueryContext*>(this), &TDataQuery::VerifyConditionField);
    verifier.VerifyExpression(condition, true, AllowUnknownTypes);
    if (condition->DataType() != dtBoolean && !AllowUnknownTypes) {
      verifier.ExpectedExpressionError(condition, "boolean expression");
    }
    TSourceTable* source = JoinSourceTable(condition, target);
    if (source == nullptr) {
      verifier.GeneralError(
          condition, "JOIN clause expression for table " + target->AliasName() + " is invalid");
    }
    if (source->JoinOrder() >= target->JoinOrder() ||
        TableAfter(*this, condition, target->JoinOrder()) != nullptr) {
      verifier.GeneralError(condition, InvalidCorrelationMessage(source->AliasName()));
    }
    // The FROM chain's link into the target gives way to the condition: left beside it, it
    // would join the target twice and, once a right outer join is turned around, both ways.
    for (const auto& table : FSourceTables) {
      if (table.get() == source) continue;
      if (TJoin* link = table->GetJoin(TJoinType::jtNone, target)) table->ReleaseJoin(link);
    }
    source->AddJoin(expression->JoinType(), expression->ReleaseJoinTokens(), target);
    FJoinedResult = true;
  }
  // The FROM chain links each item's last table to the next item; below an outer target that
  // link must already stand at the item's top when right outer joins are turned around.
  HoistProductJoins();
}

void TDataQuery::ReverseRightOuterJoins() {
  bool reversed = false;
  for (size_t guard = 0; guard <= FSourceTables.size(); ++guard) {
    TSourceTable* target = nullptr;
    for (const auto& table : FSourceTables) {
      if (GetJoinParent(TJoinType::jtRightOuter, table.get()) != nullptr) {
        target = table.get();
        break;
      }
    }
    if (target == nullptr) break;
    if (FQueryType != qtSelect) {
      TSourceTable* top = GetJoinRoot(target);
      if (top == MasterSourceTable()) {
        FQueryStatement->ExpressionVerifier().GeneralError(
            top->Line(), top->Column(),
            top->TableName() + " table cannot be the " + "target of a RIGHT OUTER JOIN");
      }
    }
    MakeRootTable(TJoinType::jtRightOuter, target);
    RenumberJoinOrders();
    reversed = true;
  }
  if (!reversed) return;
  // Turned around, a condition may read a table that now stands below its join's target and
  // has no row yet when the join's filter is built.
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      const TSourceTable* after =
          TableAfter(*this, join->JoinTokens(), join->TargetTable()->JoinOrder());
      if (after != nullptr) {
        FQueryStatement->ExpressionVerifier().GeneralError(
            join->JoinTokens(), InvalidCorrelationMessage(after->AliasName()));
      }
    }
  }
}

bool TDataQuery::JoinsAreValid() const {
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      if (TableAfter(*this, join->JoinTokens(), join->TargetTable()->JoinOrder()) != nullptr) {
        return false;
      }
    }
  }
  return true;
}

namespace {

void VerifyCondition(TDataQuery& Query, TExpToken* Condition, bool AllowUnknownTypes) {
  if (Condition == nullptr) return;
  TExpressionVerifier& verifier = Query.QueryStatement()->ExpressionVerifier();
  verifier.SetFieldCallback(static_cast<TQueryContext*>(&Query), &TDataQuery::VerifyConditionField);
  verifier.VerifyExpression(Condition, true, AllowUnknownTypes);
  if (Condition->DataType() != dtBoolean && !AllowUnknownTypes) {
    verifier.ExpectedExpressionError(Condition, "boolean expression");
  }
}

}  // namespace

void TDataQuery::VerifyWhereExpression(bool AllowUnknownTypes) {
  VerifyCondition(*this, FWhereExpressionTokens.Get(), AllowUnknownTypes);
}

void TDataQuery::VerifyScanExpression(bool AllowUnknownTypes) {
  VerifyCondition(*this, FScanExpressionTokens.Get(), AllowUnknownTypes);
}

void TDataQuery::VerifyJoins(bool AllowUnknownTypes) {
  for (const auto& table : FSourceTables) table->VerifyJoins(AllowUnknownTypes);
}

void TDataQuery::ReduceJoins() {
  for (const auto& table : FSourceTables) table->ReduceJoins();
}

void TDataQuery::PrepareJoinsAndWhere(bool AllowUnknownTypes) {
  ChainSourceTables();
  AddJoinExpressions(AllowUnknownTypes);
  ReverseRightOuterJoins();
  const bool changes = FQueryType == qtUpdate || FQueryType == qtDelete;
  if (FWhereExpressionTokens.Get() != nullptr) {
    // UPDATE and DELETE split the clause first and type-check its parts afterwards.
    if (!changes) VerifyWhereExpression(AllowUnknownTypes);
    SeparateWhereExpression();
  }
  SortSourceTablesByJoinOrder();
  RenumberJoinOrders();
  RemoveRedundantJoins();
  if (changes) VerifyWhereExpression(AllowUnknownTypes);
  VerifyScanExpression(AllowUnknownTypes);
  if (HasJoins()) {
    VerifyJoins(AllowUnknownTypes);
    ReduceJoins();
    if (FWhereExpressionTokens.Get() != nullptr) SeparateWhereExpression();
  }
}

}  // namespace zeltim
