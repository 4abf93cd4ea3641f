#include "components/table/zeltim_table.h"

namespace zeltim {

TZELTIMTable::TZELTIMTable(zplat::TComponent* AOwner)
    : zplat::TDataSet(AOwner),
      FFieldDefs(new TZELTIMFieldDefs(this)),
      FIndexDefs(new TZELTIMIndexDefs(this)) {
  FIndexDefs->SetUpdateStep([this] { RefreshIndexDefs(); });
}

TZELTIMTable::~TZELTIMTable() = default;

}  // namespace zeltim
