// The row limits of a SELECT: TOP n and the statement's maximum row count. Reading stops
// early only where the rows arrive in the result's own order and each is a result row;
// elsewhere the result keeps at most the limit while rows arrive, or is trimmed once done.
#include <algorithm>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_keys.h"

namespace zeltim {

namespace {

// Puts the cursor on another index for its own lifetime.
class TIndexPosScope {
 public:
  TIndexPosScope(TDataCursor& Cursor, uint8_t IndexPos)
      : FCursor(Cursor), FSaved(Cursor.IndexPos()) {
    if (FSaved != IndexPos) FCursor.SetIndexPos(IndexPos);
  }
  ~TIndexPosScope() {
    try {
      if (FCursor.IndexPos() != FSaved) FCursor.SetIndexPos(FSaved);
    } catch (...) {
      // The failure that ends the work is the one to report.
    }
  }
  TIndexPosScope(const TIndexPosScope&) = delete;
  TIndexPosScope& operator=(const TIndexPosScope&) = delete;

 private:
  TDataCursor& FCursor;
  uint8_t FSaved;
};

// The bytes of the current index's key that the ORDER BY columns take: the key without the
// record identifier that ends it.
int32_t OrderKeyLength(TDataCursor& Cursor) {
  const TIndexDefinition* index = Cursor.GetIndexDefinition(Cursor.IndexPos());
  int32_t length = Cursor.KeySize();
  if (index != nullptr && index->KeyFieldCount > 0 &&
      index->KeyFields[index->KeyFieldCount - 1] == RECORD_ID_FIELD_NUM) {
    length -= RECORD_ID_KEY_BYTES;
  }
  return std::max(length, 0);
}

}  // namespace

int32_t TDataQuery::ResultRowLimit() const {
  int32_t limit = FTopRows >= 0 ? FTopRows : -1;
  // Sub-selects and set-operation operands run whole: the limit is the statement's.
  if (FQueryStatement->DataQuery() == this && FMaxNumOfRows >= 0) {
    limit = limit < 0 ? FMaxNumOfRows : std::min(limit, FMaxNumOfRows);
  }
  return limit;
}

bool TDataQuery::MayStopEarly() const {
  return FMergeQueries.empty() && !FHavingResult && !FHasHavingExpression && !FGroupedResult &&
         !FDistinctResult && (!FOrderedResult || FOrderByExistingIndex);
}

bool TDataQuery::RowLimitReached(int32_t RowCount) const {
  const int32_t limit = ResultRowLimit();
  return limit >= 0 && RowCount >= limit && MayStopEarly();
}

void TDataQuery::AddTopRow(uint8_t* Row, uint8_t* Spare) {
  TDataCursor& result = *FResultTable;
  TIndexPosScope primary(result, PRIMARY_INDEX_POS);
  const int32_t limit = ResultRowLimit();
  if (limit < 0 || result.RecordCount() < limit) {
    result.AppendRecord(Row, true, true, false, false, false);
    return;
  }
  bool keep = false;
  if (limit > 0) {
    result.SetToEnd();
    if (result.GetPriorRecord(Spare) == 0) {
      TKeyBuffer rowKey{};
      TKeyBuffer lastKey{};
      result.GetKeyValues(Row, rowKey.data());
      result.GetKeyValues(Spare, lastKey.data());
      // A row that sorts with or after the last kept one would be the one to go again.
      keep = CompareKeys(result, rowKey.data(), lastKey.data(), OrderKeyLength(result)) < 0;
    }
  }
  if (!keep) {
    TBlobValues(result).ReleaseBlobHandles(Row, true);
    return;
  }
  result.AppendRecord(Row, true, true, false, false, false);
  result.SetToEnd();
  if (result.GetPriorRecord(Spare) == 0) result.DeleteRecord(Spare, true);
}

void TDataQuery::TrimResultRows(int32_t Limit) {
  if (Limit < 0 || FResultTable == nullptr) return;
  TDataCursor& result = *FResultTable;
  TIndexPosScope primary(result, PRIMARY_INDEX_POS);
  std::vector<uint8_t> buffer(result.RecordSize());
  while (result.RecordCount() > Limit) {
    result.SetToEnd();
    if (result.GetPriorRecord(buffer.data()) != 0) break;
    result.DeleteRecord(buffer.data(), true);
  }
}

}  // namespace zeltim
