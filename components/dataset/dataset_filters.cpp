// The dataset's filters on its cursor: the Filter text with its options and the
// OnFilterRecord handler, each carried by a cursor filter of its own, switched on with
// Filtered (or for a search alone), rebuilt when the text, options or handler change.
#include <algorithm>
#include <vector>

#include "components/dataset/filter_state_scope.h"
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

int32_t TZELTIMDataSet::CreateExpressionFilter(const std::string& Text, TFilterOptions Options) {
  if (FHandle == nullptr) return 0;
  const std::string text = Utf8ToAnsi(Text);
  int32_t handle = 0;
  FHandle->AddFilter(nullptr, text.c_str(), nullptr, true, nullptr, false, true,
                     (Options & foCaseInsensitive) != 0, (Options & foNoPartialCompare) != 0,
                     handle);
  return handle;
}

int32_t TZELTIMDataSet::CreateEventFilter() {
  if (FHandle == nullptr) return 0;
  int32_t handle = 0;
  FHandle->AddFilter(this, nullptr, nullptr, false, &TZELTIMDataSet::EventFilterFunction, true,
                     true, false, false, handle);
  return handle;
}

bool TZELTIMDataSet::EventFilterFunction(void* ClientData, TDataCursor* /*Cursor*/,
                                         uint16_t RecordSize, const uint8_t* RecordBuffer,
                                         int32_t /*RecordNum*/) {
  auto* self = static_cast<TZELTIMDataSet*>(ClientData);
  // The candidate is the engine's cached record, shared by every cursor of the table: the
  // handler reads (and may even write) a copy. The calculated fields after it read as NULL.
  const size_t size = std::max<size_t>(size_t(self->FRecBufSize), RecordSize);
  std::vector<uint8_t> copy(size, 0);
  std::copy_n(RecordBuffer, std::min<size_t>(RecordSize, size_t(self->FRecordSize)), copy.data());
  bool accept = true;
  const TFilterRecordEvent handler = self->OnFilterRecord();
  if (!handler) return accept;
  // A search's own filter buffer comes back with the state it was in.
  TFilterStateScope scope(*self, self->FFilterBuffer, copy.data(), TDataSetState::dsFilter);
  try {
    handler(self, accept);
  } catch (...) {
    // Filtering goes on: the failure is shown and the record judged as Accept stood.
    self->ReportException();
  }
  return accept;
}

void TZELTIMDataSet::InstallFilter(int32_t& Slot, int32_t NewHandle) {
  if (FHandle == nullptr) {
    Slot = NewHandle;
    return;
  }
  const bool filtering = Filtered() || FInternalFiltered;
  if (filtering) CursorPosChanged();
  if (Slot != 0) {
    const int32_t old = Slot;
    Slot = 0;
    FHandle->DropFilter(old);
  }
  Slot = NewHandle;
  if (!filtering || Slot == 0) return;
  try {
    FHandle->ActivateFilter(Slot);
  } catch (...) {
    // A filter that could not be switched on is no filter of the dataset.
    const int32_t failed = Slot;
    Slot = 0;
    try {
      FHandle->DropFilter(failed);
    } catch (...) {
      // The activation's own failure is the one to report.
    }
    throw;
  }
}

void TZELTIMDataSet::ActivateFilters() {
  FFilterExecutionTime = 0;
  if (FHandle == nullptr) return;
  try {
    InstallFilter(FExprFilter,
                  Filter().empty() ? 0 : CreateExpressionFilter(Filter(), FilterOptions()));
    if (FExprFilter != 0) FFilterExecutionTime += FHandle->FilterExecutionTime();
    InstallFilter(FFuncFilter, OnFilterRecord() ? CreateEventFilter() : 0);
    if (FFuncFilter != 0) FFilterExecutionTime += FHandle->FilterExecutionTime();
  } catch (...) {
    // Nothing of a failed activation stays: the filters it installed go again, and so do the
    // handles of earlier ones, which it would have replaced.
    CursorPosChanged();
    for (int32_t* slot : {&FFuncFilter, &FExprFilter}) {
      const int32_t handle = *slot;
      *slot = 0;
      if (handle == 0) continue;
      try {
        FHandle->DropFilter(handle);
      } catch (...) {
        // The activation's own failure is the one to report.
      }
    }
    FFilterExecutionTime = 0;
    throw;
  }
}

void TZELTIMDataSet::DeactivateFilters() {
  if (FHandle == nullptr) return;
  CursorPosChanged();
  if (FFuncFilter != 0) FHandle->DeactivateFilter(FFuncFilter);
  if (FExprFilter != 0) FHandle->DeactivateFilter(FExprFilter);
}

void TZELTIMDataSet::ChangeFilterText(const std::string& Text, TFilterOptions Options) {
  if (Active() && Filtered()) {
    CheckBrowseMode();
    if (Text != Filter() || Options != FilterOptions()) {
      // Made before the old filter goes: a text that does not parse changes nothing.
      const int32_t handle = Text.empty() ? 0 : CreateExpressionFilter(Text, Options);
      FFilterExecutionTime = 0;
      InstallFilter(FExprFilter, handle);
      FFilterExecutionTime = FHandle == nullptr ? 0 : FHandle->FilterExecutionTime();
    }
  }
  TZELTIMBaseDataSet::SetFilter(Text);
  TZELTIMBaseDataSet::SetFilterOptions(Options);
  if (Active() && Filtered()) First();
}

void TZELTIMDataSet::SetFilter(const std::string& Value) {
  ChangeFilterText(Value, FilterOptions());
}

void TZELTIMDataSet::SetFilterOptions(TFilterOptions Value) { ChangeFilterText(Filter(), Value); }

void TZELTIMDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TZELTIMBaseDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Filtered() != Value) {
    const bool was = Filtered();
    TZELTIMBaseDataSet::SetFiltered(Value);
    try {
      if (Value) {
        ActivateFilters();
      } else {
        DeactivateFilters();
      }
    } catch (...) {
      TZELTIMBaseDataSet::SetFiltered(was);
      throw;
    }
  }
  First();
}

void TZELTIMDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  if (!Active() || !Filtered()) {
    TZELTIMBaseDataSet::SetOnFilterRecord(std::move(Value));
    return;
  }
  CheckBrowseMode();
  // Made before the handler is stored: a filter the cursor refuses changes nothing.
  const int32_t handle = Value ? CreateEventFilter() : 0;
  TZELTIMBaseDataSet::SetOnFilterRecord(std::move(Value));
  FFilterExecutionTime = 0;
  InstallFilter(FFuncFilter, handle);
  FFilterExecutionTime = FHandle == nullptr ? 0 : FHandle->FilterExecutionTime();
  First();
}

void TZELTIMDataSet::SetInternalFiltering(bool Value) {
  if (!Active()) return;
  CheckBrowseMode();
  if (FInternalFiltered == Value) return;
  FInternalFiltered = Value;
  try {
    if (Value) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
  } catch (...) {
    FInternalFiltered = !Value;
    throw;
  }
}

}  // namespace zeltim
