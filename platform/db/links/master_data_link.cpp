/*
 * The link keeps the list of master fields in step with the master and turns its notifications
 * into OnMasterChange or OnMasterDisable. Each change of names, layout or activity runs through
 * ActiveChanged, which resolves the names again. Both events are held back while the detail is
 * closed.
 */
#include "platform/db/links/master_data_link.h"

#include <algorithm>

#include "platform/db/dataset/data_source.h"
#include "platform/db/dataset/dataset.h"

namespace zplat {

TMasterDataLink::TMasterDataLink(TDataSet* DataSet) : FDataSet(DataSet) {}

void TMasterDataLink::SetFieldNames(const std::string& Value) {
  if (FFieldNames == Value) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      // A list filled halfway must not remain when a name fails to resolve.
      FFields.clear();
      throw;
    }
  }
  if (!FDataSet->Active() || FDataSet->IsDestroying()) return;
  // An active master without resolved fields counts as no master.
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* Field) {
  if (DataSource()->State() == TDataSetState::dsSetKey || !FDataSet->Active() || FFields.empty())
    return;
  // A null Field stands for the whole record and passes.
  if (Field && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange(this);
}

}  // namespace zplat
