// TFilter, one record filter of a cursor: a Boolean expression over the cursor's table or a
// record test of the caller, with the bitmap of the records that pass it. The cursor owns
// its filters, numbers them and combines their bitmaps into the records it shows.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/storage/values/data_bitmap.h"
#include "engine/storage/values/handle_objects.h"

namespace zeltim {

class TDataCursor;
class TExpToken;

// The record test of a callback filter: true keeps the record. RecordSize is the cursor's.
using pFilterFunction = bool (*)(void* ClientData, TDataCursor* Cursor, uint16_t RecordSize,
                                 const uint8_t* RecordBuffer, int32_t RecordNum);

// Whether an evaluated filter root answers true: a 16-bit Boolean, any non-zero value
// counting as true; NULL counts as false.
bool FilterResultPasses(const TExpToken& Root);

class TFilter : public THandleObject {
 public:
  // An expression filter when Tokens is given (it becomes the filter's, freed with it when
  // FreeTokens), else a callback filter. The filter starts inactive with an empty bitmap.
  TFilter(TDataCursor* Owner, const char* Expression, TExpToken* Tokens, bool FreeTokens,
          bool UseExisting, bool CalculateCosts, void* ClientData, pFilterFunction Callback);
  // Leaves the cursor's handle registry and frees the tree when the filter owns it.
  ~TFilter() override;

  bool IsCallbackFilter() const { return FIsCallbackFilter; }
  bool IsActive() const { return FIsActive; }
  TOptimizeLevel OptimizeLevel() const { return FOptimizeLevel; }
  void SetOptimizeLevel(TOptimizeLevel Value) { FOptimizeLevel = Value; }
  bool UseExistingBitmaps() const { return FUseExistingBitmaps; }
  const std::string& FilterExpr() const { return FFilterExpr; }
  TExpToken* FilterTokens() const { return FFilterTokens; }
  TDataBitmap& FilterBitmap() { return FFilterBitmap; }
  const TDataBitmap& FilterBitmap() const { return FFilterBitmap; }
  bool Rewritten() const { return FRewritten; }
  void* ClientData() const { return FClientData; }
  void SetClientData(void* Value) { FClientData = Value; }
  pFilterFunction CallbackFunction() const { return FCallbackFunction; }

  // Whether the filter frees its tree; the cursor hands a tree over once adding succeeded.
  void SetFreeFilterTokens(bool Value) { FFreeFilterTokens = Value; }
  void Activate() { FIsActive = true; }
  void Deactivate() { FIsActive = false; }
  // Evaluates the filter into its own bitmap, which holds the candidates under eoAND and is
  // otherwise taken as all records (core/filter_bitmap_build.cpp).
  void Update(TExpOperator UpperOperator);
  // Evaluates the tree under Node into Bitmap: under eoAND the bitmap holds the candidates
  // and only they are read; index answers cover every record and are left for the enclosing
  // AND to narrow. Deleted records never pass.
  void BuildBitmap(TDataBitmap& Bitmap, TExpToken* Node, TExpOperator UpperOperator);
  // Sizes the bitmap to the records used, sets the record's bit and clears it again when the
  // record fails; the answer is whether it passed.
  bool VerifyRecord(int32_t RecordToVerify, const uint8_t* RecordBuffer);
  void UpdateRecord(int32_t RecordToUpdate, const uint8_t* RecordBuffer) {
    VerifyRecord(RecordToUpdate, RecordBuffer);
  }
  void DeleteRecord(int32_t RecordDeleted) { FFilterBitmap.ClearBit(RecordDeleted); }
  // The constants that stand for values of an outer row take those values afresh.
  void ResetFilterExpression(const void* RecordBuffer, void* ClientData,
                             pEvaluateFieldCallback FieldCallback, int32_t LocaleID);

  // Index answers (core/filter_index_bitmaps.cpp), on the cursor's current index led by the
  // field: Bitmap := the records for which "Field Operator Constant" (a prefix of
  // PartialLength characters when non-zero) holds, or for which Field lies (NOT BETWEEN:
  // does not lie) between the bounds. A constant the keys cannot answer exactly is tested
  // record by record instead, so the answer is always the record test's.
  void IndexCompareIntoBitmap(TDataBitmap& Bitmap, TExpOperator Operator, int32_t PartialLength,
                              TExpToken* ConstantToken, TExpToken* FieldToken);
  void IndexBetweenIntoBitmap(TDataBitmap& Bitmap, TExpOperator Operator, TExpToken* UpperToken,
                              TExpToken* LowerToken, TExpToken* FieldToken);

 private:
  // A graded comparison, prefix, IN or BETWEEN answered from the index led by its field;
  // False (nothing done) when no index qualifies now or the node has another shape.
  bool IndexIntoBitmap(TDataBitmap& Bitmap, TExpToken& Node);
  // Bitmap := the records whose words in the field hold every search word of the text that
  // is not a stop word (a word ending in '*' as a prefix), read from the full-text keys
  // (core/filter_text_search.cpp). A text without such a word finds no record.
  void TextSearchIntoBitmap(TDataBitmap& Bitmap, uint16_t FieldNum, int32_t WordBufferSize,
                            const char* WordBuffer, const std::string& FieldName);
  void ResolveParamTokens(TExpToken* ExpToken, void* ClientData,
                          pEvaluateFieldCallback FieldCallback, int32_t LocaleID);

  TDataCursor* FDataCursor;
  bool FFreeFilterTokens = false;
  std::string FFilterExpr;
  TExpToken* FFilterTokens = nullptr;
  void* FClientData = nullptr;
  pFilterFunction FCallbackFunction = nullptr;
  TDataBitmap FFilterBitmap;
  bool FIsActive = false;
  bool FIsCallbackFilter = false;
  TOptimizeLevel FOptimizeLevel = olNone;
  bool FUseExistingBitmaps = false;
  bool FRewritten = false;
};

}  // namespace zeltim
