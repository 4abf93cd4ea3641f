// Copies between a table or query and an SQL parameter: the dataset travels as a table stream
// held as the parameter's BLOB value. The parameters lie below the datasets and cannot see
// them, so the datasets answer both directions of the copy.
#include "components/dataset/zeltim_db_dataset.h"
#include "components/params/zeltim_params.h"
#include "platform/rtl/stream.h"

namespace zeltim {

using namespace zplat;

void TZELTIMDBDataSet::Assign(TPersistent* Source) {
  if (auto* param = dynamic_cast<TZELTIMParam*>(Source)) {
    TMemoryStream stream;
    param->SaveToStream(stream);
    LoadFromStream(stream);
    return;
  }
  TZELTIMDataSet::Assign(Source);
}

void TZELTIMDBDataSet::AssignTo(TPersistent* Dest) {
  if (auto* param = dynamic_cast<TZELTIMParam*>(Dest)) {
    TMemoryStream stream;
    SaveToStream(stream);
    param->LoadFromStream(stream, ftBlob);
    return;
  }
  TZELTIMDataSet::AssignTo(Dest);
}

}  // namespace zeltim
