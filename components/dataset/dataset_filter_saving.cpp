// Saving the dataset's filters and range aside while it works on another cursor (cached
// updates) and bringing them back: the settings, the cursor's filter handles, the
// OnFilterRecord handler and the key buffers. The cursor that had the filters keeps them
// meanwhile, so nothing has to be built again.
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

using namespace zplat;

void TZELTIMDataSet::SuspendFilters() {
  FSaveFiltered = Filtered();
  FSaveInternalFiltered = FInternalFiltered;
  FSaveFilterText = Filter();
  FSaveFilterOptions = FilterOptions();
  FSaveExprFilter = FExprFilter;
  FSaveFuncFilter = FFuncFilter;
  FSaveFilterExecutionTime = FFilterExecutionTime;
  // Clearing the filters clears the handler too; without it the event filter, still on the
  // cursor, would let every record through afterwards.
  FSaveOnFilterRecord = OnFilterRecord();
  FExprFilter = 0;
  FFuncFilter = 0;
  FFilterExecutionTime = 0;
  FInternalFiltered = false;
  // Stored past the setters: the cursor keeps its filters.
  TDataSet::SetFiltered(false);
  TDataSet::SetFilter(std::string());
  TDataSet::SetFilterOptions(0);
  if (FKeyBuffers[0] == nullptr) return;
  const size_t size = size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE;
  for (int i = 0; i < KEY_BUFFER_COUNT; ++i) {
    std::memcpy(FSaveKeyBuffers[size_t(i)].get(), FKeyBuffers[size_t(i)].get(), size);
    ClearKeyBuffer(FKeyBuffers[size_t(i)].get());
  }
}

void TZELTIMDataSet::DropFiltersAndRange() {
  SetFiltered(false);
  SetInternalFiltering(false);
  SetOnFilterRecord(nullptr);
  SetFilter(std::string());
  SetFilterOptions(0);
  DropKeyRange();
}

void TZELTIMDataSet::ResumeFilters() {
  FExprFilter = FSaveExprFilter;
  FFuncFilter = FSaveFuncFilter;
  FInternalFiltered = FSaveInternalFiltered;
  FFilterExecutionTime = FSaveFilterExecutionTime;
  TDataSet::SetFilter(FSaveFilterText);
  TDataSet::SetFilterOptions(FSaveFilterOptions);
  TDataSet::SetOnFilterRecord(std::move(FSaveOnFilterRecord));
  FSaveOnFilterRecord = nullptr;
  TDataSet::SetFiltered(FSaveFiltered);
  if (FKeyBuffers[0] == nullptr) return;
  const size_t size = size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE;
  for (int i = 0; i < KEY_BUFFER_COUNT; ++i)
    std::memcpy(FKeyBuffers[size_t(i)].get(), FSaveKeyBuffers[size_t(i)].get(), size);
  // Cleared, so that the saved range counts as new and goes onto the cursor again.
  ClearKeyBuffer(KeyBuffer(kbCurRangeStart));
  ClearKeyBuffer(KeyBuffer(kbCurRangeEnd));
  ApplyKeyRange();
}

}  // namespace zeltim
