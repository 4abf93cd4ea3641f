// The dataset's update object: an object belongs to one dataset at a time, and the dataset
// lets go of it when it is replaced or the dataset goes.
#include "components/dataset/dataset_update_object.h"

#include "components/dataset/zeltim_dataset.h"

namespace zeltim {

using namespace zplat;

void TZELTIMDataSet::SetUpdateObject(TZELTIMDataSetUpdateObject* Value) {
  if (Value == FUpdateObject) return;
  if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this)
    FUpdateObject->SetDataSet(nullptr);
  FUpdateObject = Value;
  if (Value == nullptr) return;
  if (auto* other = dynamic_cast<TZELTIMDataSet*>(Value->GetDataSet()); other && other != this)
    other->SetUpdateObject(nullptr);
  Value->SetDataSet(this);
}

}  // namespace zeltim
