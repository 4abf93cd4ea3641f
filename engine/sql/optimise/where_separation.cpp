// Splitting the WHERE clause three ways: conditions on one table stay and later become
// filters of its cursor, comparisons between columns of two tables become inner joins, and
// everything else goes to the scan expression that every candidate row is tested against.
#include <string>
#include <utility>

#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

void TDataQuery::AddScanExpressionTokens(TExpToken* Condition) {
  if (Condition == nullptr) return;
  Condition->SetUpperExpToken(nullptr);
  TExpToken* tree = FScanExpressionTokens.Release();
  AndExpTokens(tree, Condition);
  FScanExpressionTokens.Set(tree);
}

void TDataQuery::AddTempScanExpressionTokens(TExpToken* Condition) {
  if (Condition == nullptr) return;
  Condition->SetUpperExpToken(nullptr);
  TExpToken* tree = FTempScanExpressionTokens.Release();
  AndExpTokens(tree, Condition);
  FTempScanExpressionTokens.Set(tree);
}

void TDataQuery::SeparateWhereExpression() {
  TExpToken* where = FWhereExpressionTokens.Release();
  if (where == nullptr) return;
  TExpToken* kept = SeparateCondition(where);
  if (kept != nullptr) kept->SetUpperExpToken(nullptr);
  FWhereExpressionTokens.Set(kept);
  FHasWhereExpression = kept != nullptr;
}

TExpToken* TDataQuery::SeparateCondition(TExpToken* Node) {
  bool mixes = false;
  const std::string tables = GetExpressionTables(Node, mixes);
  const bool severalTables = tables.find(';') != std::string::npos;
  const TExpOperator op = Node->TokenOperator();
  auto toScan = [this, Node]() -> TExpToken* {
    AddScanExpressionTokens(Node);
    return nullptr;
  };

  if (Node->TokenType() == etUNARY && op == eoNOT) {
    if (!mixes && !severalTables && !ContainsJoinCondition(Node)) return Node;
    return toScan();
  }

  if (Node->TokenType() == etBINARY && (op == eoAND || op == eoOR)) {
    if (op == eoOR && (mixes || ContainsJoinCondition(Node))) return toScan();
    if (op == eoOR) return Node;
    TExpToken* left = SeparateCondition(Node->LeftExpToken());
    TExpToken* right = SeparateCondition(Node->RightExpToken());
    Node->SetLeftExpToken(left);
    Node->SetRightExpToken(right);
    if (left != nullptr) left->SetUpperExpToken(Node);
    if (right != nullptr) right->SetUpperExpToken(Node);
    if (left != nullptr && right != nullptr) return Node;
    TExpToken* kept = left != nullptr ? left : right;
    Node->SetLeftExpToken(nullptr);
    Node->SetRightExpToken(nullptr);
    if (kept != nullptr) kept->SetUpperExpToken(Node->UpperExpToken());
    TExpToken* shell = Node;
    FreeExpTokens(shell);
    return kept;
  }

  if (IsComparisonNode(Node)) {
    const bool leftColumns = ContainsFieldToken(Node->LeftExpToken());
    const bool rightColumns = ContainsFieldToken(Node->RightExpToken());
    if (leftColumns && rightColumns) return SeparateJoinCondition(Node);
    if (!leftColumns && !rightColumns) return Node;
    if (!leftColumns) TransposeComparison(Node);
    bool sideMixes = false;
    const std::string side = GetExpressionTables(Node->LeftExpToken(), sideMixes);
    if (sideMixes || side.find(';') != std::string::npos) return toScan();
    return Node;
  }

  if (mixes || severalTables) return toScan();
  return Node;
}

TExpToken* TDataQuery::SeparateJoinCondition(TExpToken* Node) {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  bool leftMixes = false;
  bool rightMixes = false;
  const std::string leftTables = GetExpressionTables(Node->LeftExpToken(), leftMixes);
  const std::string rightTables = GetExpressionTables(Node->RightExpToken(), rightMixes);
  if (leftMixes || rightMixes || leftTables.find(';') != std::string::npos ||
      rightTables.find(';') != std::string::npos) {
    AddScanExpressionTokens(Node);
    return nullptr;
  }
  TSourceTable* a = FindSourceTableByAlias(leftTables);
  TSourceTable* b = FindSourceTableByAlias(rightTables);
  if (leftTables.empty() || rightTables.empty() || a == nullptr || b == nullptr) {
    verifier.GeneralError(Node,
                          "Internal error: cannot validate table correlation names "
                          "involved in join");
  }
  if (a == b) return Node;
  if (b->JoinOrder() < a->JoinOrder()) {
    TransposeComparison(Node);
    std::swap(a, b);
  }
  // A join reads the target's side as written: a right side with a constant in it (such as
  // b.y + 1) is tested row by row instead.
  auto joinable = [](const TExpToken* Right) {
    return Right->TokenType() == etCONST || !ContainsConstantToken(Right);
  };
  auto toScan = [this, Node]() -> TExpToken* {
    AddScanExpressionTokens(Node);
    return nullptr;
  };
  auto addJoin = [this, Node](TSourceTable* Source, TSourceTable* Target) -> TExpToken* {
    Node->SetUpperExpToken(nullptr);
    Source->AddJoin(TJoinType::jtInner, Node, Target);
    FJoinedResult = true;
    return nullptr;
  };
  // The WHERE clause judges the rows the joins produce, the rows an outer join makes up for an
  // unmatched target included: a comparison that reads such a target (or a table joined
  // below it) is tested on the joined rows, never folded into a join that would drop them.
  if (IsUnderJoinType(TJoinType::jtLeftOuter, a) || IsUnderJoinType(TJoinType::jtLeftOuter, b)) {
    return toScan();
  }
  if (a->IsJoinedTo(TJoinType::jtInner, b)) {
    return joinable(Node->RightExpToken()) ? addJoin(a, b) : toScan();
  }
  if (b->IsJoinedTo(TJoinType::jtInner, a)) {
    TransposeComparison(Node);
    return joinable(Node->RightExpToken()) ? addJoin(b, a) : toScan();
  }
  if (!joinable(Node->RightExpToken())) return toScan();
  if (!IsInnerJoinTarget(b)) return addJoin(a, b);
  if (IsJoinedBelow(a, b) || IsInnerJoinTarget(a)) return toScan();
  if (FQueryType != qtSelect && a->JoinOrder() == 1) {
    // b's own tree, the inner joins above it, turns around; the product link into its old
    // top gives way to the new join, which would otherwise close a loop through the driver.
    TSourceTable* top = b;
    for (size_t guard = 0; guard <= FSourceTables.size(); ++guard) {
      TSourceTable* parent = GetJoinParent(TJoinType::jtInner, top);
      if (parent == nullptr) break;
      top = parent;
    }
    MakeRootTable(TJoinType::jtInner, b, false);
    for (const auto& table : FSourceTables) {
      if (TJoin* link = table->GetJoin(TJoinType::jtNone, top)) table->ReleaseJoin(link);
    }
    RenumberJoinOrders();
    return addJoin(a, b);
  }
  TransposeComparison(Node);
  if (!joinable(Node->RightExpToken())) {
    TransposeComparison(Node);
    return toScan();
  }
  std::swap(a, b);
  b->SetJoinOrder(static_cast<uint16_t>(a->JoinOrder() + 1));
  b->BumpJoinOrders();
  return addJoin(a, b);
}

}  // namespace zeltim
