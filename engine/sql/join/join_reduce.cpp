// A join condition's reduction: what links the target to the tables above stays the join
// condition, single-table parts of an inner join go to the WHERE clause, and what must be
// tested row by row goes to the target's join scan condition. Also the mirror image of a
// condition and the test whether a join reads a table.
#include <string>

#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/source_table.h"

namespace zeltim {

namespace {

bool IsComparison(const TExpToken* Node) {
  return Node->TokenType() == etBINARY && Node->TokenOperator() >= eoEQ &&
         Node->TokenOperator() <= eoLE;
}

bool IsLogical(const TExpToken* Node, TExpOperator Operator) {
  return Node->TokenType() == etBINARY && Node->TokenOperator() == Operator;
}

bool IsNot(const TExpToken* Node) {
  return Node->TokenType() == etUNARY && Node->TokenOperator() == eoNOT;
}

void FlipComparisons(TExpToken* Node) {
  if (Node == nullptr) return;
  if (IsNot(Node)) {
    FlipComparisons(Node->LeftExpToken());
  } else if (IsLogical(Node, eoAND) || IsLogical(Node, eoOR)) {
    FlipComparisons(Node->LeftExpToken());
    FlipComparisons(Node->RightExpToken());
  } else if (IsComparison(Node)) {
    // x IS NULL is a comparison with NULL that must keep NULL on its right: NULL = x is no
    // condition the verifier accepts.
    const TExpToken* right = Node->RightExpToken();
    if (right != nullptr && right->TokenType() == etCONST && right->IsNull() &&
        right->TokenLiteral().empty()) {
      return;
    }
    TransposeComparison(Node);
  }
}

bool ReadsTable(const TExpToken* Node, const TSourceTable* Table) {
  if (Node == nullptr) return false;
  if (Node->TokenType() == etFIELD) return Node->DataSource() == Table;
  if (ReadsTable(Node->LeftExpToken(), Table) || ReadsTable(Node->RightExpToken(), Table)) {
    return true;
  }
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    if (ReadsTable(argument, Table)) return true;
  }
  return false;
}

// ppSplit: an AND whose sides are reduced one by one.
enum class TPartPlace { ppStay, ppWhere, ppScan, ppSplit };

class TJoinReducer {
 public:
  TJoinReducer(TJoin& Join, TDataQuery& Query)
      : FJoin(Join),
        FQuery(Query),
        // An inner join below a left outer target answers for that target's unmatched rows
        // too: a part moved to the WHERE clause would drop them.
        FOuterRule(Join.JoinType() == TJoinType::jtLeftOuter ||
                   Query.IsUnderJoinType(TJoinType::jtLeftOuter, Join.SourceTable())) {}

  // The part of Node that stays; nullptr when all of it went elsewhere.
  TExpToken* Reduce(TExpToken* Node, bool Whole) {
    const TPartPlace place = PlaceOf(Node, Whole);
    if (place == TPartPlace::ppStay) return Node;
    if (place != TPartPlace::ppSplit) {
      Move(Node, place);
      return nullptr;
    }
    // Both sides of an AND are reduced on their own; the node goes when one side did.
    TExpToken* left = Reduce(Node->LeftExpToken(), false);
    TExpToken* right = Reduce(Node->RightExpToken(), false);
    Node->SetLeftExpToken(left);
    Node->SetRightExpToken(right);
    if (left != nullptr && right != nullptr) return Node;
    TExpToken* kept = left != nullptr ? left : right;
    Node->SetLeftExpToken(nullptr);
    Node->SetRightExpToken(nullptr);
    if (kept != nullptr) kept->SetUpperExpToken(Node->UpperExpToken());
    TExpToken* shell = Node;
    FreeExpTokens(shell);
    return kept;
  }

 private:
  TPartPlace PlaceOf(TExpToken* Node, bool Whole) {
    bool mixes = false;
    const std::string tables = FQuery.GetExpressionTables(Node, mixes);
    const bool single = !mixes && !tables.empty() && tables.find(';') == std::string::npos;
    if (IsNot(Node)) {
      if (single) return SingleTablePlace(Node, Whole);
      return tables.empty() ? TPartPlace::ppStay : TPartPlace::ppScan;
    }
    if (IsComparison(Node)) {
      const bool leftColumns = ContainsFieldToken(Node->LeftExpToken());
      const bool rightColumns = ContainsFieldToken(Node->RightExpToken());
      if (leftColumns && rightColumns) {
        return SingleSide(Node->LeftExpToken()) && SingleSide(Node->RightExpToken())
                   ? TPartPlace::ppStay
                   : TPartPlace::ppScan;
      }
      if (!leftColumns && !rightColumns) return TPartPlace::ppStay;
      if (!leftColumns) TransposeComparison(Node);
      if (!SingleSide(Node->LeftExpToken())) return TPartPlace::ppScan;
      return SingleTablePlace(Node, Whole);
    }
    if (IsLogical(Node, eoAND) || IsLogical(Node, eoOR)) {
      const bool isOr = Node->TokenOperator() == eoOR;
      if (isOr && mixes) return TPartPlace::ppScan;
      if (!FQuery.ContainsJoinCondition(Node)) {
        return tables.empty() ? TPartPlace::ppStay : SingleTablePlace(Node, Whole);
      }
      // Nothing may leave an OR alone: it stays whole when every part of it may stay in a
      // join condition, else it goes whole to the scan condition.
      if (isOr) return StaysInOr(Node) ? TPartPlace::ppStay : TPartPlace::ppScan;
      return TPartPlace::ppSplit;
    }
    if (single) return SingleTablePlace(Node, Whole);
    return tables.empty() ? TPartPlace::ppStay : TPartPlace::ppScan;
  }

  bool SingleSide(TExpToken* Side) {
    bool mixes = false;
    const std::string tables = FQuery.GetExpressionTables(Side, mixes);
    return !mixes && tables.find(';') == std::string::npos;
  }

  bool StaysInOr(TExpToken* Node) {
    bool mixes = false;
    const std::string tables = FQuery.GetExpressionTables(Node, mixes);
    const bool single = !mixes && tables.find(';') == std::string::npos;
    if (IsComparison(Node)) {
      return SingleSide(Node->LeftExpToken()) && SingleSide(Node->RightExpToken());
    }
    if (IsLogical(Node, eoAND) || IsLogical(Node, eoOR)) {
      if (Node->TokenOperator() == eoOR && mixes) return false;
      if (!FQuery.ContainsJoinCondition(Node)) return true;
      return StaysInOr(Node->LeftExpToken()) && StaysInOr(Node->RightExpToken());
    }
    return single;
  }

  TPartPlace SingleTablePlace(TExpToken* Node, bool Whole) {
    if (!FOuterRule) return TPartPlace::ppWhere;
    if (Whole && FJoin.ConditionOptimizeLevel(Node) == olNone) return TPartPlace::ppScan;
    return TPartPlace::ppStay;
  }

  void Move(TExpToken* Node, TPartPlace Place) {
    Node->SetUpperExpToken(nullptr);
    if (Place == TPartPlace::ppWhere) {
      FQuery.AddWhereExpressionTokens(Node);
    } else {
      FJoin.TargetTable()->AddJoinScanTokens(Node);
    }
  }

  TJoin& FJoin;
  TDataQuery& FQuery;
  bool FOuterRule;
};

}  // namespace

void TJoin::FlipJoinTokens() { FlipComparisons(FJoinTokens.Get()); }

void TJoin::ReduceJoinExpression() {
  TExpToken* condition = FJoinTokens.Release();
  if (condition == nullptr) return;
  TJoinReducer reducer(*this, *FSourceTable->DataQuery());
  FJoinTokens.Set(reducer.Reduce(condition, true));
}

bool TJoin::DependsUpon(const TSourceTable* ParentTable) const {
  if (ReadsTable(FJoinTokens.Get(), ParentTable)) return true;
  for (const auto& join : FTargetTable->Joins()) {
    if (join->DependsUpon(ParentTable)) return true;
  }
  return false;
}

}  // namespace zeltim
