// The framework's record search (FindFirst, FindLast, FindNext, FindPrior) on the cursor: the
// next or prior record that passes the dataset's filters, which apply to the search alone
// while Filtered is off.
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

using namespace zplat;

bool TZELTIMDataSet::SearchRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  CursorPosChanged();
  UpdateCursorPos();
  if (FHandle == nullptr) return false;
  // Only a search that switched the filters on switches them off again.
  const bool internal = !Filtered() && !FInternalFiltered;
  if (internal) SetInternalFiltering(true);
  int32_t code = 0;
  try {
    if (GoForward) {
      if (Restart) FHandle->SetToBegin();
      code = FHandle->GetNextRecord(nullptr);
    } else {
      if (Restart) FHandle->SetToEnd();
      code = FHandle->GetPriorRecord(nullptr);
    }
  } catch (...) {
    if (internal) {
      try {
        SetInternalFiltering(false);
      } catch (...) {
        // The search's own failure is the one to report.
      }
    }
    throw;
  }
  if (internal) SetInternalFiltering(false);
  if (code != ZELTIM_NONE) return false;
  return ShowFoundRecord();
}

}  // namespace zeltim
