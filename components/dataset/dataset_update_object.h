// The update object a dataset may name: what would write a cached dataset's changes through
// statements of its own. Only the link between object and dataset is kept here; no kind of
// update object exists yet.
#pragma once

#include <string>

#include "platform/db/components/component.h"
#include "platform/db/types/data_action.h"

namespace zplat {
class TDataSet;
}

namespace zeltim {

class TZELTIMDataSetUpdateObject : public zplat::TComponent {
 public:
  using zplat::TComponent::TComponent;

  // The dataset that names this object as its update object; nullptr for none.
  virtual zplat::TDataSet* GetDataSet() const = 0;
  virtual void SetDataSet(zplat::TDataSet* Value) = 0;
  // The statement that applies one kind of update.
  virtual std::string GetSQL(zplat::TUpdateKind UpdateKind) const = 0;
};

}  // namespace zeltim
