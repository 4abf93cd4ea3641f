/*
 * Cuts live BLOB streams loose from the dataset before their record buffers go away, and turns
 * engine field descriptors into framework field definitions.
 */
#include "components/dataset/zeltim_base_dataset.h"

#include <algorithm>

#include "components/dataset/blob_stream.h"
#include "components/definitions/update_bracket.h"

namespace zeltim {

using namespace zplat;

TZELTIMBaseDataSet::~TZELTIMBaseDataSet() { DetachBlobStreams(nullptr); }

void TZELTIMBaseDataSet::DeactivateCursor() {
  DetachBlobStreams(nullptr);
  TDataSet::DeactivateCursor();
}

void TZELTIMBaseDataSet::DetachBlobStreams(const uint8_t* Buffer) {
  // A stream leaves the list as it is detached.
  std::vector<TZELTIMBlobStream*> streams = FBlobStreams;
  // The loop walks the copy because a detaching stream removes itself from FBlobStreams, which
  // would invalidate iterators over the member itself.
  for (TZELTIMBlobStream* stream : streams)
    if (Buffer == nullptr || stream->FBuffer == Buffer) stream->Detach();
}

void TZELTIMBaseDataSet::AddFieldDefFromEngine(const TEngineFieldValues& Values) {
  if (Values.DataType == ftUnknown) return;
  InUpdate(&FieldDefs(), [&] {
    FieldDefs().Add(Values.Name, Values.DataType, Values.Size,
                    Values.DataType != ftAutoInc && Values.Required, Values.FieldNo);
  });
}

}  // namespace zeltim
