// The filter object: its creation and freeing, the test of one record, and the refresh of its
// outer-row constants. Its evaluation into its bitmap is core/filter_bitmap_build.cpp.
#include "engine/cursor/core/cursor_filter.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/values/native_conversion.h"

namespace zeltim {

bool FilterResultPasses(const TExpToken& Root) {
  if (Root.IsNull() || Root.Value() == nullptr || Root.ValueBufferSize() < 2) return false;
  uint16_t value = 0;
  std::memcpy(&value, Root.Value(), sizeof(value));
  return NormalizeBoolean(value) != 0;
}

TFilter::TFilter(TDataCursor* Owner, const char* Expression, TExpToken* Tokens, bool FreeTokens,
                 bool UseExisting, bool CalculateCosts, void* ClientData, pFilterFunction Callback)
    : FDataCursor(Owner), FUseExistingBitmaps(UseExisting) {
  if (Tokens == nullptr) {
    FIsCallbackFilter = true;
    FCallbackFunction = Callback;
    FClientData = ClientData;
    return;
  }
  if (Expression != nullptr) FFilterExpr = Expression;
  FFilterTokens = Tokens;
  FFreeFilterTokens = FreeTokens;
  // Graded, its AND chains put cheapest first, and graded again when that changed the tree.
  FOptimizeLevel = Owner->GetExpressionOptimizeLevel(FFilterTokens, CalculateCosts);
  FRewritten = Owner->RewriteExpression(FFilterTokens, CalculateCosts);
  if (FRewritten) FOptimizeLevel = Owner->GetExpressionOptimizeLevel(FFilterTokens, CalculateCosts);
}

TFilter::~TFilter() {
  FDataCursor->FilterHandles().RemoveObject(this);
  if (FFreeFilterTokens) FreeExpTokens(FFilterTokens);
}

bool TFilter::VerifyRecord(int32_t RecordToVerify, const uint8_t* RecordBuffer) {
  const int32_t used = FDataCursor->PhysicalRecordsUsed();
  if (FFilterBitmap.BitCount() != used) FFilterBitmap.WriteBitCount(used);
  FFilterBitmap.SetBit(RecordToVerify);
  return FDataCursor->EvaluateRecordForBitmap(RecordBuffer, RecordToVerify, FCallbackFunction,
                                              FClientData, FFilterTokens, FFilterBitmap);
}

void TFilter::ResetFilterExpression(const void* /*RecordBuffer*/, void* ClientData,
                                    pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  // The outer row is reached through the callback's client data, not through a buffer.
  if (FFilterTokens != nullptr)
    ResolveParamTokens(FFilterTokens, ClientData, FieldCallback, LocaleID);
}

void TFilter::ResolveParamTokens(TExpToken* ExpToken, void* ClientData,
                                 pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  if (ExpToken == nullptr) return;
  switch (ExpToken->TokenType()) {
    case etUNARY:
    case etBINARY:
      ResolveParamTokens(ExpToken->LeftExpToken(), ClientData, FieldCallback, LocaleID);
      ResolveParamTokens(ExpToken->RightExpToken(), ClientData, FieldCallback, LocaleID);
      break;
    case etEXTBINARY:
    case etFUNC:
      for (TExpToken* argument : ExpToken->ArgumentExpTokens()) {
        ResolveParamTokens(argument, ClientData, FieldCallback, LocaleID);
      }
      break;
    case etCONST:
      if (TExpToken* param = ExpToken->ParamExpToken(); param != nullptr) {
        EvaluateExpression(*param, nullptr, ClientData, FieldCallback, LocaleID);
        // Into the constant's own type, size and decimals, as the filter was prepared.
        EvaluateCast(*ExpToken, *param);
      }
      break;
    default:
      // Partial compares and tuples keep what they were prepared with.
      break;
  }
}

}  // namespace zeltim
