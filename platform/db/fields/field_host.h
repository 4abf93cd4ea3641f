// What a field needs of the dataset that holds it: the field's value in the record buffer
// that belongs to the dataset's state, writes with the dataset's checks and notifications,
// values of other states (the old value), BLOB streams, and the dataset's list of fields.
// The dataset implements it; fields know their dataset only through it.
#pragma once

#include <memory>

#include "platform/db/types/dataset_state.h"
#include "platform/db/variants/variant.h"

namespace zplat {

class TField;
class TStream;

class TFieldHost {
 public:
  virtual ~TFieldHost() = default;

  virtual TDataSetState State() const = 0;
  // Copies the field's native value into Buffer (DataSize bytes) when Buffer is given; false
  // when the field is NULL or there is no record to read.
  virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
  // Writes the field's native value (none: NULL) with the dataset's state and read-only
  // checks, the field's validation, and the field-change notification.
  virtual void StoreFieldData(TField* Field, const void* Buffer) = 0;
  // The field's value as the dataset holds it in another state (dsOldValue: before the edit).
  virtual TVariant ReadStateFieldValue(TDataSetState State, TField* Field) = 0;
  virtual void WriteStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) = 0;
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) = 0;

  // A field joins or leaves the dataset's fields. Joining and leaving need a closed dataset;
  // a field that is being freed leaves an open dataset after closing it.
  virtual void AttachField(TField* Field) = 0;
  virtual void DetachField(TField* Field, bool FieldDestroyed) = 0;
};

}  // namespace zplat
