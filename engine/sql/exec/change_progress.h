// The progress of INSERT ... SELECT, UPDATE and DELETE: a percentage of the rows read, taken
// against a count made before the first row, reported through the query's abort-progress
// callback whenever it has grown by the session's step.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/sql/query/data_query.h"

namespace zeltim {

class TChangeProgress {
 public:
  TChangeProgress(TDataQuery& Query, int64_t Total, int32_t Step)
      : FQuery(Query), FTotal(Total), FStep(Step) {}

  // One more row read; answers whether the callback asked to stop. Rows that arrive after
  // the count (another process appending) neither divide by zero nor pass 100.
  bool RowRead() {
    const auto percent =
        static_cast<int32_t>(FTotal > 0 ? std::min<int64_t>(FPosition * 100 / FTotal, 100) : 100);
    ++FPosition;
    if (percent < FReported + FStep) return false;
    bool abort = false;
    FQuery.DoAbortProgress(static_cast<uint16_t>(percent), abort);
    FReported = percent;
    return abort;
  }

  // The last report says 100, whatever the rows read came to.
  void Finish() {
    if (FReported == 100) return;
    bool ignored = false;
    FQuery.DoAbortProgress(100, ignored);
    FReported = 100;
  }

 private:
  TDataQuery& FQuery;
  int64_t FTotal;
  int32_t FStep;
  int64_t FPosition = 1;
  int32_t FReported = 0;
};

}  // namespace zeltim
