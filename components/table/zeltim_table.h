// TZELTIMTable, the dataset of one engine table. So far it holds what its definition
// collections need of it: the two collections it owns, and the index-definition refresh their
// update runs. The dataset steps over the engine's cursor are still to come, so the class is
// abstract.
#pragma once

#include <memory>

#include "components/definitions/zeltim_field_defs.h"
#include "components/definitions/zeltim_index_defs.h"
#include "platform/db/dataset/dataset.h"

namespace zeltim {

class TZELTIMTable : public zplat::TDataSet {
 public:
  explicit TZELTIMTable(zplat::TComponent* AOwner = nullptr);
  // Frees both collections before the dataset goes.
  ~TZELTIMTable() override;

  // The table's own field definitions; the framework's are TDataSet::FieldDefs.
  TZELTIMFieldDefs& FieldDefs() const { return *FFieldDefs; }
  TZELTIMIndexDefs& IndexDefs() const { return *FIndexDefs; }

 protected:
  // Brings IndexDefs up to date; what IndexDefs.Update runs. The base does nothing.
  virtual void RefreshIndexDefs() {}

 private:
  std::unique_ptr<TZELTIMFieldDefs> FFieldDefs;
  std::unique_ptr<TZELTIMIndexDefs> FIndexDefs;
};

}  // namespace zeltim
