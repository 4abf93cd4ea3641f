// The join filter: the join condition turned into a filter of the target's cursor for the
// current rows of the tables above, with its plan lines, reset for every new row; and the
// start of a join, which builds or resets the filter and moves the target onto its first row.
#include <memory>
#include <string>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/fold/constant_folding.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Which tables the columns of a sub-tree belong to, seen from the join's target.
enum class TColumnScope { csNone, csTarget, csOthers, csMixed };

TColumnScope CombineScopes(TColumnScope First, TColumnScope Second) {
  if (First == TColumnScope::csNone) return Second;
  if (Second == TColumnScope::csNone || Second == First) return First;
  return TColumnScope::csMixed;
}

TColumnScope ScopeOf(const TExpToken* Node, const TSourceTable* Target) {
  if (Node == nullptr) return TColumnScope::csNone;
  if (Node->TokenType() == etFIELD) {
    return Node->DataSource() == Target ? TColumnScope::csTarget : TColumnScope::csOthers;
  }
  TColumnScope scope =
      CombineScopes(ScopeOf(Node->LeftExpToken(), Target), ScopeOf(Node->RightExpToken(), Target));
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    scope = CombineScopes(scope, ScopeOf(argument, Target));
  }
  return scope;
}

class TJoinFilterBuilder {
 public:
  TJoinFilterBuilder(const TSourceTable* Target, void* ClientData,
                     pEvaluateFieldCallback FieldCallback, int32_t LocaleID)
      : FTarget(Target),
        FClientData(ClientData),
        FFieldCallback(FieldCallback),
        FLocaleID(LocaleID) {}

  TExpToken* Build(TExpToken* Node) {
    switch (ScopeOf(Node, FTarget)) {
      case TColumnScope::csOthers:
        return OuterValue(Node);
      case TColumnScope::csNone:
      case TColumnScope::csTarget:
        return FoldedCopy(Node);
      case TColumnScope::csMixed:
        break;
    }
    TExpTokenGuard copy(new TExpToken);
    copy->Copy(*Node);
    copy->SetLeftExpToken(nullptr);
    copy->SetRightExpToken(nullptr);
    copy->ArgumentExpTokens().assign(Node->ArgumentExpTokens().size(), nullptr);
    copy->SetUpperExpToken(nullptr);
    copy->SetFunctionDefinition(Node->FunctionDefinition());
    TExpToken* left = Node->LeftExpToken();
    TExpToken* right = Node->RightExpToken();
    if (IsComparisonNode(Node)) {
      // The target's side goes left, where the cursor's optimiser looks for its columns.
      const TColumnScope leftScope = ScopeOf(left, FTarget);
      if (leftScope == TColumnScope::csOthers || leftScope == TColumnScope::csNone) {
        std::swap(left, right);
        ReverseCompareOperator(copy.Get());
      }
      if (IsCaseFunctionOfField(left) && IsCaseFunctionOfField(right) &&
          left->TokenOperator() == right->TokenOperator()) {
        copy->SetCaseInsensitive(true);
      }
    }
    Attach(copy.Get(), left,
           [](TExpToken* Parent, TExpToken* Child) { Parent->SetLeftExpToken(Child); });
    Attach(copy.Get(), right,
           [](TExpToken* Parent, TExpToken* Child) { Parent->SetRightExpToken(Child); });
    for (size_t i = 0; i < Node->ArgumentExpTokens().size(); ++i) {
      const int32_t index = static_cast<int32_t>(i);
      Attach(copy.Get(), Node->ArgumentExpTokens()[i],
             [index](TExpToken* Parent, TExpToken* Child) {
               Parent->SetArgumentExpToken(index, Child);
             });
    }
    return copy.Release();
  }

 private:
  template <typename TSetter>
  void Attach(TExpToken* Parent, TExpToken* Source, TSetter Setter) {
    if (Source == nullptr) return;
    TExpToken* child = Build(Source);
    Setter(Parent, child);
    if (child != nullptr) child->SetUpperExpToken(Parent);
  }

  // A copy in which field-free parts are evaluated once. Text comparisons stay exact: a value
  // ending in "*" is data, not a prefix.
  TExpToken* FoldedCopy(TExpToken* Node) {
    TExpToken* copy =
        CopyFoldedExpTokens(Node, FClientData, FFieldCallback, true, false, FLocaleID);
    return copy != nullptr ? copy : CopyExpTokens(Node);
  }

  // A constant standing for the sub-tree's value in the current rows. It keeps the sub-tree's
  // own type, so that every later value (each reset converts into the constant's type) is
  // held exactly: 2.5 stays 2.5 against an INTEGER column, 40000 against a SMALLINT one and a
  // seven-character text against a five-character column, and the comparison finds nothing.
  TExpToken* OuterValue(TExpToken* Node) {
    TExpTokenGuard constant(new TExpToken);
    constant->SetTokenType(etCONST);
    constant->SetTokenOperator(eoNOTDEFINED);
    constant->SetTokenLiteral(Node->TokenLiteral());
    constant->SetDataType(Node->DataType());
    constant->SetSubType(Node->SubType());
    constant->SetDataDecimals(Node->DataDecimals());
    // A text is cut to the constant's size when it is taken over: room for the longest
    // text a row may give, whatever size the sub-tree's last value left it with.
    int32_t size = Node->DataSize() > 0 ? Node->DataSize() : 1;
    if (Node->DataType() == dtString && size < DEFAULT_VALUE_BUFFER_SIZE) {
      size = DEFAULT_VALUE_BUFFER_SIZE;
    }
    constant->SetDataSize(size);
    constant->SetParamExpToken(Node);
    EvaluateExpression(*Node, nullptr, FClientData, FFieldCallback, FLocaleID);
    EvaluateCast(*constant.Get(), *Node);
    return constant.Release();
  }

  const TSourceTable* FTarget;
  void* FClientData;
  pEvaluateFieldCallback FFieldCallback;
  int32_t FLocaleID;
};

const char* OptimizeLevelText(TOptimizeLevel Level) {
  switch (Level) {
    case olFull:
      return "OPTIMIZED";
    case olPartial:
      return "PARTIALLY-OPTIMIZED";
    default:
      return "UN-OPTIMIZED";
  }
}

}  // namespace

TExpToken* TJoin::BuildNextJoinFilter(TExpToken* NextToken, void* ClientData,
                                      pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  if (NextToken == nullptr) return nullptr;
  TJoinFilterBuilder builder(FTargetTable, ClientData, FieldCallback, LocaleID);
  return builder.Build(NextToken);
}

TOptimizeLevel TJoin::ConditionOptimizeLevel(TExpToken* Condition) const {
  TDataCursor* cursor = FTargetTable->DataCursor();
  if (Condition == nullptr || cursor == nullptr || !cursor->IsOpen()) return olNone;
  // What a filter built from the condition reports on the target's cursor; the trial filter
  // stays inactive and goes again.
  TJoinFilterBuilder builder(FTargetTable, FSourceTable->DataQuery(), &ReadSourceField,
                             cursor->LocaleID());
  TExpTokenGuard tree(builder.Build(Condition));
  int32_t handle = 0;
  cursor->AddFilter(nullptr, nullptr, tree.Get(), true, nullptr, true, false, false, true, handle);
  tree.Release();
  const TOptimizeLevel level = cursor->FindFilter(handle)->OptimizeLevel();
  cursor->DropFilter(handle);
  return level;
}

void TJoin::BuildJoinFilter() {
  if (FJoinTokens.Get() == nullptr) return;
  TDataQuery& query = *FSourceTable->DataQuery();
  TDataCursor& cursor = *FTargetTable->DataCursor();
  if (FJoinFilterHandle != 0) {
    cursor.ResetFilter(FJoinFilterHandle, nullptr, &query, &ReadFilterSourceField,
                       cursor.LocaleID());
    return;
  }
  TExpTokenGuard tree(
      BuildNextJoinFilter(FJoinTokens.Get(), &query, &ReadSourceField, cursor.LocaleID()));
  int32_t handle = 0;
  cursor.AddFilter(nullptr, nullptr, tree.Get(), true, nullptr, true, query.JoinOptimizeCosts(),
                   false, true, handle);
  tree.Release();
  FJoinFilterHandle = handle;
  const TFilter& filter = *cursor.FindFilter(handle);
  if (query.QueryStatement()->GeneratePlan()) {
    if (ContainsTextSearch(FJoinTokens.Get())) {
      query.AddPlanLine(
          "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
          "for any I/O costs");
      query.AddPlanLine("");
    }
    if (ContainsNotOperator(FJoinTokens.Get())) {
      query.AddPlanLine(
          "NOTE: Using a NOT operator will force an optimized condition to be "
          "partially-optimized due to the need for an additional record scan to remove deleted "
          "records");
      query.AddPlanLine("");
    }
    query.AddPlanLine("The expression:");
    query.AddPlanLine("");
    query.AddPlanLine(ExpTokensToText(FJoinTokens.Get()));
    query.AddPlanLine("");
    std::string line = filter.Rewritten() ? "has been rewritten and is " : "is ";
    line += OptimizeLevelText(filter.OptimizeLevel());
    if (query.JoinOptimizeCosts()) {
      const int64_t cost =
          filter.FilterTokens() != nullptr ? filter.FilterTokens()->OptimizeCost() : 0;
      line += " and is estimated to cost " + std::to_string(cost) + " bytes per candidate row";
    }
    query.AddPlanLine(line);
    query.AddPlanLine("");
  }
  cursor.ActivateFilter(handle);
}

bool TJoin::InitializeJoin(bool Backward) {
  BuildJoinFilter();
  TSourceTable& target = *FTargetTable;
  TDataQuery& query = *FSourceTable->DataQuery();
  if (target.JoinScanTokens() != nullptr && !FScanTokensGenerated &&
      query.QueryStatement()->GeneratePlan()) {
    query.AddPlanLine("The expression:");
    query.AddPlanLine("");
    query.AddPlanLine(ExpTokensToText(target.JoinScanTokens()));
    query.AddPlanLine("");
    query.AddPlanLine("is UN-OPTIMIZED");
    query.AddPlanLine("");
    FScanTokensGenerated = true;
  }
  const bool found = Backward ? target.LastRecordRead() : target.FirstRecordRead();
  return found || FJoinType == TJoinType::jtLeftOuter;
}

}  // namespace zeltim
