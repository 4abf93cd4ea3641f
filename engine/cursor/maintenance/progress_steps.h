// Progress of a long table operation in steps of the session's progress percent: a report
// whenever the whole percentage done has grown by at least that step since the last report,
// and 100 at the end unless it was the last one sent. Given a step name, the reports go to
// the stepped-progress callback under that name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

class TProgressSteps {
 public:
  TProgressSteps(TDataCursor& Cursor, int64_t Total)
      : FCursor(Cursor), FTotal(Total), FStep(std::max<int64_t>(Cursor.ProgressPercent(), 1)) {}
  TProgressSteps(TDataCursor& Cursor, int64_t Total, std::string StepName)
      : TProgressSteps(Cursor, Total) {
    FStepName = std::move(StepName);
  }

  // Done of Total are finished.
  void Report(int64_t Done) {
    if (FTotal <= 0) return;
    const int64_t percent = std::clamp<int64_t>(Done * 100 / FTotal, 0, 100);
    if (percent - FLastSent >= FStep) Send(static_cast<uint16_t>(percent));
  }
  void Finish() {
    if (FLastSent != 100) Send(100);
  }

 private:
  void Send(uint16_t Percent) {
    FLastSent = Percent;
    if (FStepName.empty()) {
      FCursor.DoProgress(Percent);
    } else {
      FCursor.DoSteppedProgress(FStepName, Percent);
    }
  }

  TDataCursor& FCursor;
  int64_t FTotal;
  int64_t FStep;
  int64_t FLastSent = 0;
  std::string FStepName;
};

}  // namespace zeltim
