#include "components/dataset/zeltim_base_dataset.h"

#include "components/definitions/update_bracket.h"

namespace zeltim {

using namespace zplat;

void TZELTIMBaseDataSet::AddFieldDefFromEngine(const TEngineFieldValues& Values) {
  if (Values.DataType == ftUnknown) return;
  InUpdate(&FieldDefs(), [&] {
    FieldDefs().Add(Values.Name, Values.DataType, Values.Size,
                    Values.DataType != ftAutoInc && Values.Required, Values.FieldNo);
  });
}

}  // namespace zeltim
