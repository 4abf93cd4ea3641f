// The cursor's filter list: adding a filter from a text, a tree or a callback, finding it by
// handle, switching filters on and off, dropping them, re-evaluating one for a new outer row,
// and the list's optimisation level. Every change ends with the combined record set and the
// cursor's position brought up to date; a reset made only to count leaves a cursor that stands
// nowhere in physical order as it is.
#include <algorithm>
#include <exception>
#include <memory>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/constant_folding.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/os_sync.h"

namespace zeltim {

namespace {

constexpr const char* FILTER_CONTEXT = "filter expression";

// Frees a tree on every way out unless it was handed on.
class TOwnedTokens {
 public:
  explicit TOwnedTokens(TExpToken* Tokens) : FTokens(Tokens) {}
  ~TOwnedTokens() { FreeExpTokens(FTokens); }
  TOwnedTokens(const TOwnedTokens&) = delete;
  TOwnedTokens& operator=(const TOwnedTokens&) = delete;
  TExpToken* get() const { return FTokens; }
  void reset(TExpToken* Tokens) {
    FreeExpTokens(FTokens);
    FTokens = Tokens;
  }
  TExpToken* release() {
    TExpToken* tokens = FTokens;
    FTokens = nullptr;
    return tokens;
  }

 private:
  TExpToken* FTokens;
};

bool IsComparison(TExpOperator Operator) { return Operator >= eoEQ && Operator <= eoLE; }

// A whole filter such as 5 < Qty is stored as Qty > 5, so that the field leads where an index
// can answer it; comparisons inside AND and OR stay as written.
void PutFieldFirst(TExpToken* Root) {
  TExpToken* node = Root;
  while (node != nullptr && node->TokenType() == etUNARY) node = node->LeftExpToken();
  if (node == nullptr || node->TokenType() != etBINARY || !IsComparison(node->TokenOperator())) {
    return;
  }
  if (!ContainsFieldToken(node->LeftExpToken()) && ContainsFieldToken(node->RightExpToken())) {
    TransposeComparison(node);
  }
}

// Two filters' levels as the AND of their conditions: full only when both are, none only
// when neither is graded.
TOptimizeLevel AndOptimizeLevels(TOptimizeLevel First, TOptimizeLevel Second) {
  if (First == olFull && Second == olFull) return olFull;
  if (First == olNone && Second == olNone) return olNone;
  return olPartial;
}

}  // namespace

void TDataCursor::AddFilter(void* ClientData, const char* FilterExpr, TExpToken* NextToken,
                            bool FreeTokens, pFilterFunction FilterCallBack, bool UseExisting,
                            bool CalculateCosts, bool CaseInsensitive, bool NoPartialMatch,
                            int32_t& FilterHandle) {
  if (FFilters.size() >= static_cast<size_t>(MAX_CURSOR_FILTERS)) {
    RaiseCursorError(ZELTIM_INTERNALLIMIT);
  }
  std::unique_ptr<TFilter> filter;
  // The folded copy of a text is the filter's alone; a caller's tree becomes the filter's
  // only once AddFilter succeeds, so that a failure leaves it to the caller.
  TOwnedTokens prepared(nullptr);
  if (FilterExpr != nullptr) {
    TExpressionParser& parser = *FFilterExpressionParser;
    parser.SetErrorCode(ZELTIM_INVALIDFILTER);
    parser.SetErrorDBName(ProperDataDirectoryName());
    parser.SetErrorTableName(ProperTableName());
    parser.SetErrorContext(FILTER_CONTEXT);
    parser.SetObjectContext(static_cast<void*>(this));
    parser.SetExpression(FilterExpr, 1, 1);
    parser.NextToken();
    TOwnedTokens parsed(parser.ParseExpression1(TParseOptions{pmAllowExtPredicates}));
    // A filter is one whole expression: whatever follows it is an error, not ignored.
    if (!parser.CheckToken(TOKEN_END)) parser.InvalidExpressionError(false);
    TExpressionVerifier& verifier = *FFilterExpressionVerifier;
    verifier.SetErrorCode(ZELTIM_INVALIDFILTER);
    verifier.SetErrorDBName(ProperDataDirectoryName());
    verifier.SetErrorTableName(ProperTableName());
    verifier.SetErrorContext(FILTER_CONTEXT);
    verifier.SetFieldCallback(static_cast<void*>(this), &TDataCursor::VerifyFilterField);
    verifier.VerifyExpression(parsed.get(), true, true);
    if (parsed.get()->DataType() != dtBoolean) {
      RaiseEngineError(ZELTIM_INVALIDFILTER,
                       {.DatabaseName = ProperDataDirectoryName(),
                        .TableName = ProperTableName(),
                        .Message = "filter expression must be a boolean expression"});
    }
    PutFieldFirst(parsed.get());
    TOwnedTokens copy(CopyFoldedExpTokens(parsed.get(), this, &TDataCursor::EvaluateFieldToken,
                                          NoPartialMatch, CaseInsensitive, FLocaleID));
    filter = std::make_unique<TFilter>(this, FilterExpr, copy.get(), false, UseExisting,
                                       CalculateCosts, nullptr, nullptr);
    prepared.reset(copy.release());
  } else if (NextToken != nullptr) {
    filter = std::make_unique<TFilter>(this, nullptr, NextToken, false, UseExisting, CalculateCosts,
                                       nullptr, nullptr);
  } else if (FilterCallBack != nullptr) {
    filter = std::make_unique<TFilter>(this, nullptr, nullptr, false, UseExisting, CalculateCosts,
                                       ClientData, FilterCallBack);
  } else {
    RaiseEngineError(ZELTIM_INVALIDFILTER, {.DatabaseName = ProperDataDirectoryName(),
                                            .TableName = ProperTableName(),
                                            .Message = "invalid filter specified"});
  }
  FFilterHandles.AddObject(filter.get());
  try {
    InsertFilter(filter.get());
  } catch (...) {
    FFilterHandles.RemoveObject(filter.get());
    throw;
  }
  if (prepared.get() != nullptr) {
    prepared.release();
    filter->SetFreeFilterTokens(true);
  } else if (NextToken != nullptr) {
    filter->SetFreeFilterTokens(FreeTokens);
  }
  FilterHandle = filter.release()->Handle();
}

void TDataCursor::InsertFilter(TFilter* Filter) {
  // Filters that evaluate on their own go ahead of those that narrow earlier results.
  auto place = FFilters.end();
  if (!Filter->UseExistingBitmaps()) {
    place = std::find_if(FFilters.begin(), FFilters.end(),
                         [](const TFilter* Other) { return Other->UseExistingBitmaps(); });
  }
  FFilters.insert(place, Filter);
}

TFilter* TDataCursor::FindFilter(int32_t FilterHandle) {
  auto* filter = static_cast<TFilter*>(FFilterHandles.FindObject(FilterHandle));
  if (filter == nullptr) RaiseCursorError(ZELTIM_NOSUCHFILTER);
  return filter;
}

void TDataCursor::FreeAllFilters() noexcept {
  std::vector<TFilter*> filters;
  filters.swap(FFilters);
  for (TFilter* filter : filters) delete filter;
  FFilterHandles.FreeObjects();
}

bool TDataCursor::HasActiveCallbackFilter() const {
  return std::any_of(FFilters.begin(), FFilters.end(), [](const TFilter* Filter) {
    return Filter->IsCallbackFilter() && Filter->IsActive();
  });
}

TOptimizeLevel TDataCursor::FilterOptimizeLevel() const {
  if (FFilters.empty()) return olNone;
  TOptimizeLevel level = FFilters.front()->OptimizeLevel();
  for (size_t i = 1; i < FFilters.size(); ++i) {
    level = AndOptimizeLevels(level, FFilters[i]->OptimizeLevel());
  }
  return level;
}

void TDataCursor::UpdateFiltersInEffect() {
  FFiltersInEffect = IsPhysicalNavigation() ||
                     std::any_of(FFilters.begin(), FFilters.end(),
                                 [](const TFilter* Filter) { return Filter->IsActive(); });
}

void TDataCursor::RefreshDependentFilters(size_t First) {
  for (size_t i = First; i < FFilters.size(); ++i) {
    TFilter& filter = *FFilters[i];
    if (filter.IsActive() && filter.UseExistingBitmaps() && filter.OptimizeLevel() != olFull) {
      UpdateFilterBitmap(filter);
    }
  }
}

void TDataCursor::CombineFilterSet() {
  if (!FFiltersInEffect) FFilterKeys.clear();
  CombineFilterBitmaps();
  BuildFilterKeys();
}

void TDataCursor::FinishFilterChange() {
  CombineFilterSet();
  RepositionCurrentRecord();
}

void TDataCursor::ActivateFilter(int32_t FilterHandle) {
  std::vector<TFilter*> switched;
  TFilter* one = nullptr;
  if (FilterHandle == 0) {
    for (TFilter* filter : FFilters) {
      if (!filter->IsActive()) switched.push_back(filter);
      filter->Activate();
    }
  } else {
    one = FindFilter(FilterHandle);
    if (!one->IsActive()) switched.push_back(one);
    one->Activate();
  }
  UpdateFiltersInEffect();
  TReadLockRelease release(*this);
  try {
    CheckForTableChanges();
    CalcRangeSequenceNumbers();
    const uint32_t start = zplat::TickCountNow();
    if (one != nullptr) {
      UpdateFilterBitmap(*one);
      const auto at = std::find(FFilters.begin(), FFilters.end(), one);
      RefreshDependentFilters(static_cast<size_t>(at - FFilters.begin()) + 1);
    } else {
      UpdateAllFilterBitmaps();
    }
    const uint32_t end = zplat::TickCountNow();
    FFilterExecutionTime = end > start ? zplat::TicksBetween(start, end) / 1000.0 : 0;
  } catch (...) {
    // No record the failed evaluation did not test may show: the filters switched on here
    // go off again, and one that was on keeps the empty bitmap its failure left.
    for (TFilter* filter : switched) filter->Deactivate();
    UpdateFiltersInEffect();
    try {
      CalcRangeSequenceNumbers();
      RefreshDependentFilters(0);
      FinishFilterChange();
    } catch (...) {
      // The activation's own failure is the one to report.
    }
    throw;
  }
  FinishFilterChange();
}

void TDataCursor::DeactivateFilter(int32_t FilterHandle) {
  size_t first = FFilters.size();
  if (FilterHandle == 0) {
    for (TFilter* filter : FFilters) filter->Deactivate();
  } else {
    TFilter* filter = FindFilter(FilterHandle);
    const bool wasActive = filter->IsActive();
    filter->Deactivate();
    if (wasActive) {
      first = static_cast<size_t>(std::find(FFilters.begin(), FFilters.end(), filter) -
                                  FFilters.begin()) +
              1;
    }
  }
  UpdateFiltersInEffect();
  TReadLockRelease release(*this);
  CheckForTableChanges();
  CalcRangeSequenceNumbers();
  try {
    RefreshDependentFilters(first);
  } catch (...) {
    FinishFilterChange();
    throw;
  }
  FinishFilterChange();
}

void TDataCursor::DropFilter(int32_t FilterHandle) {
  size_t first = FFilters.size();
  if (FilterHandle == 0) {
    FreeAllFilters();
  } else {
    TFilter* filter = FindFilter(FilterHandle);
    const auto at = std::find(FFilters.begin(), FFilters.end(), filter);
    if (filter->IsActive()) first = static_cast<size_t>(at - FFilters.begin());
    FFilters.erase(at);
    delete filter;
  }
  UpdateFiltersInEffect();
  TReadLockRelease release(*this);
  CheckForTableChanges();
  CalcRangeSequenceNumbers();
  try {
    RefreshDependentFilters(first);
  } catch (...) {
    FinishFilterChange();
    throw;
  }
  FinishFilterChange();
}

void TDataCursor::ReevaluateResetFilter(int32_t FilterHandle, const void* RecordBuffer,
                                        void* ClientData, pEvaluateFieldCallback FieldCallback,
                                        int32_t LocaleID) {
  TFilter* filter = FindFilter(FilterHandle);
  filter->ResetFilterExpression(RecordBuffer, ClientData, FieldCallback, LocaleID);
  try {
    UpdateFilterBitmap(*filter);
    const auto at = std::find(FFilters.begin(), FFilters.end(), filter);
    RefreshDependentFilters(static_cast<size_t>(at - FFilters.begin()) + 1);
  } catch (...) {
    FinishFilterChange();
    throw;
  }
}

void TDataCursor::ResetFilter(int32_t FilterHandle, const void* RecordBuffer, void* ClientData,
                              pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  ReevaluateResetFilter(FilterHandle, RecordBuffer, ClientData, FieldCallback, LocaleID);
  FinishFilterChange();
}

int32_t TDataCursor::ResetFilterCount(int32_t FilterHandle, const void* RecordBuffer,
                                      void* ClientData, pEvaluateFieldCallback FieldCallback,
                                      int32_t LocaleID) {
  TReadLockRelease release(*this);
  CheckForTableChanges();
  ReevaluateResetFilter(FilterHandle, RecordBuffer, ClientData, FieldCallback, LocaleID);
  if (!IsPhysicalNavigation() || !FBOF || !FEOF) {
    FinishFilterChange();
    return RecordCount();
  }
  // Nowhere in physical order the cursor stays nowhere, whatever passes now: the next move
  // starts from an end. In index order a cursor that stands nowhere lands on a key, so it
  // is repositioned above.
  CombineFilterSet();
  FSequenceNumber = 0;
  FDeliverCurrentNext = false;
  return RecordCount();
}

bool TDataCursor::VerifyFilterField(void* ClientData, TExpToken* FieldToken) {
  auto* cursor = static_cast<TDataCursor*>(ClientData);
  const TFieldDefinition* field = cursor->GetPhysicalFieldDefinitionByName(FieldToken->FieldName());
  if (field == nullptr) return false;
  FieldToken->SetFieldNumber(field->FieldNum);
  FieldToken->SetDataType(field->DataType);
  FieldToken->SetSubType(field->SubType);
  FieldToken->SetDataSize(field->DataSize);
  FieldToken->SetDataDecimals(field->DataDecimals);
  FieldToken->SetSourceAlias("");
  return true;
}

}  // namespace zeltim
