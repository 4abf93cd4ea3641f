// TZELTIMBaseDataSet, the root of the engine's datasets: it holds the engine cursor a dataset
// reads through and builds the framework's field definitions from the cursor's engine field
// descriptors. Which record buffer a field reads in each state is left to each dataset.
#pragma once

#include <cstdint>
#include <vector>

#include "components/dataset/engine_field_values.h"
#include "platform/db/dataset/dataset.h"

namespace zeltim {

class TDataCursor;
class TZELTIMBlobStream;

class TZELTIMBaseDataSet : public zplat::TDataSet {
 public:
  explicit TZELTIMBaseDataSet(zplat::TComponent* AOwner = nullptr) : zplat::TDataSet(AOwner) {}
  // Streams still alive lose their dataset: they answer 0 from then on.
  ~TZELTIMBaseDataSet() override;

  // The open cursor; nullptr while closed.
  TDataCursor* Handle() const { return FHandle; }

 protected:
  // The record buffer that belongs to the dataset's current state; nullptr when there is none.
  virtual uint8_t* StateRecordBuffer() = 0;
  // Adds one framework field definition from an engine descriptor's values; types the
  // framework has no field for are left out, and an AUTOINC field is never required.
  virtual void AddFieldDefFromEngine(const TEngineFieldValues& Values);

  // --- BLOB streams: a stream reads and writes a record buffer of this dataset, so the
  // dataset tells its live streams when a buffer goes away (closing, a new buffer layout);
  // each then lets go of the engine BLOB it opened and answers 0 from then on.
  void DeactivateCursor() override;
  // Buffer nullptr: every stream.
  void DetachBlobStreams(const uint8_t* Buffer);

  TDataCursor* FHandle = nullptr;

 private:
  friend class TZELTIMBlobStream;
  std::vector<TZELTIMBlobStream*> FBlobStreams;
};

}  // namespace zeltim
