// The query's master: its data link, the master's field values taken into the parameters of
// the same names before a statement runs, and the query run again when the master moves.
#include "components/query/zeltim_query.h"
#include "platform/db/components/database_error.h"
#include "platform/db/dataset/data_source.h"

namespace zeltim {

using namespace zplat;

TDataSet* TZELTIMQueryDataLink::GetDetailDataSet() const { return FQuery; }

void TZELTIMQueryDataLink::ActiveChanged() {
  if (FQuery->Active()) FQuery->RefreshFromMaster();
}

void TZELTIMQueryDataLink::RecordChanged(TField* Field) {
  if (Field == nullptr && FQuery->Active()) FQuery->RefreshFromMaster();
}

void TZELTIMQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

TDataSource* TZELTIMQuery::DataSource() const { return FDataLink->DataSource(); }

void TZELTIMQuery::SetDataSource(TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError("Circular data links are not allowed");
  FDataLink->SetDataSource(Value);
}

void TZELTIMQuery::LoadParamsFromMaster() {
  TDataSource* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return;
  TDataSet* master = source->DataSet();
  master->FieldDefs().Update();
  for (int i = 0; i < FParams->Count(); ++i) {
    TZELTIMParam* param = FParams->Items(i);
    if (param->Bound()) continue;
    param->AssignField(master->FieldByName(param->Name()));
    // Taken from the master for this run only: the next run reads the master again.
    param->SetBound(false);
  }
}

void TZELTIMQuery::RefreshFromMaster() {
  DisableControls();
  try {
    TDataSource* source = DataSource();
    if (source != nullptr && source->DataSet() != nullptr && source->DataSet()->Active() &&
        source->DataSet()->State() != TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TZELTIMQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                       std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return;
  TDataSet* master = source->DataSet();
  for (int i = 0; i < FParams->Count(); ++i) {
    TZELTIMParam* param = FParams->Items(i);
    TField* field = master->FindField(param->Name());
    if (field == nullptr) continue;
    MasterFields.push_back(field);
    if (TField* own = FindField(param->Name())) DetailFields.push_back(own);
  }
}

}  // namespace zeltim
