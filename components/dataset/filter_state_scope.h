// The dataset in a passing state (the filter state of an event filter or a locate) over a
// record buffer of its own choosing; state and buffer are put back as they were on every way
// out, so that an outer search's buffer stays in force.
#pragma once

#include <cstdint>

#include "platform/db/dataset/dataset.h"

namespace zeltim {

class TFilterStateScope {
 public:
  TFilterStateScope(zplat::TDataSet& DataSet, uint8_t*& FilterBuffer, uint8_t* Buffer,
                    zplat::TDataSetState State)
      : FDataSet(DataSet),
        FFilterBuffer(FilterBuffer),
        FSavedBuffer(FilterBuffer),
        FSavedState(DataSet.SetTempState(State)) {
    FFilterBuffer = Buffer;
  }
  ~TFilterStateScope() {
    FFilterBuffer = FSavedBuffer;
    FDataSet.RestoreState(FSavedState);
  }
  TFilterStateScope(const TFilterStateScope&) = delete;
  TFilterStateScope& operator=(const TFilterStateScope&) = delete;

 private:
  zplat::TDataSet& FDataSet;
  uint8_t*& FFilterBuffer;
  uint8_t* FSavedBuffer;
  zplat::TDataSetState FSavedState;
};

}  // namespace zeltim
