// The operations on all BLOB fields of a record buffer, and on all values open in the cursor.
#include <algorithm>
#include <functional>
#include <vector>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

void TBlobValues::ForEachBlobField(bool UsePhysicalFields,
                                   const std::function<void(uint16_t, TFieldDefinition&)>& Action) {
  const uint16_t count = UsePhysicalFields ? FCursor.PhysicalFieldCount() : FCursor.FieldCount();
  for (uint16_t number = 1; number <= count && number != 0; ++number) {
    TFieldDefinition* field = UsePhysicalFields ? FCursor.GetPhysicalFieldDefinition(number)
                                                : FCursor.GetFieldDefinition(number);
    if (field != nullptr && field->DataType == dtBlob) Action(number, *field);
  }
}

void TBlobValues::DeleteAllBlobs(uint8_t* RecordBuffer) {
  ForEachBlobField(true, [&](uint16_t Number, TFieldDefinition&) {
    int32_t size = 0;
    OpenBlob(Number, RecordBuffer, BLOB_OPEN_READ_WRITE, true, true, size);
    TruncateBlob(Number, RecordBuffer, 0, true);
  });
}

void TBlobValues::CopyBlobBlocks(const uint8_t* SourceRecordBuffer, uint8_t* DestRecordBuffer,
                                 bool UsePhysicalFields) {
  ForEachBlobField(UsePhysicalFields, [&](uint16_t, TFieldDefinition& Field) {
    const int32_t reference = GetBlobReference(SourceRecordBuffer, Field);
    PutBlobReference(DestRecordBuffer, Field, reference);
    PutBlobFieldSignature(DestRecordBuffer, Field,
                          GetBlobFieldSignature(SourceRecordBuffer, Field));
    if (reference < 0) SetFieldHasValue(DestRecordBuffer, Field, false);
  });
}

void TBlobValues::UpdateBlobBlocks(uint8_t* RecordBuffer, bool ReuseBlockNumbers,
                                   bool UsePhysicalFields) {
  ForEachBlobField(UsePhysicalFields, [&](uint16_t, TFieldDefinition& Field) {
    TBlobBuffer* value = OpenValueIn(RecordBuffer, Field);
    if (value == nullptr || value->OpenMode() == BLOB_OPEN_COPY) return;
    if (ReuseBlockNumbers && value->BlockNumber() == 0) {
      // Only a stored reference names a chain; the write checks the number before use.
      const int32_t reference = GetBlobReference(RecordBuffer, Field);
      if (reference > 0) value->SetBlockNumber(reference);
    } else {
      PutStoredReference(RecordBuffer, Field, *value);
    }
  });
}

void TBlobValues::KeepStoredChains(const uint8_t* Stored, uint8_t* RecordBuffer) {
  ForEachBlobField(true, [&](uint16_t, TFieldDefinition& Field) {
    // Only a stored reference names a chain; the write checks the number before use.
    const int32_t chain = std::max(GetBlobReference(Stored, Field), 0);
    // A reference from anywhere else (another record's chain, a stale one) is never taken
    // over: the place's own chain is the field's. A value open on the field that came with
    // another chain (opened on another record's buffer) is written anew in this place's stead,
    // changed or not, so that the record holds it and the other chain stays as it is.
    TBlobBuffer* value = OpenValueIn(RecordBuffer, Field);
    if (value != nullptr && value->OpenMode() != BLOB_OPEN_COPY) {
      if (value->BlockNumber() != chain && value->BlockNumber() != 0) value->SetIsDirty(true);
      value->SetBlockNumber(chain);
      return;
    }
    // A field that dropped its reference has no value left to give: it is NULL, as a field
    // set to NULL is, with the chain kept.
    if (GetBlobReference(RecordBuffer, Field) == 0) SetFieldHasValue(RecordBuffer, Field, false);
    PutBlobReference(RecordBuffer, Field, chain);
    PutBlobFieldSignature(RecordBuffer, Field, GetBlobFieldSignature(Stored, Field));
  });
}

void TBlobValues::UpdateBlobSignatures(uint8_t* RecordBuffer, bool UsePhysicalFields) {
  ForEachBlobField(UsePhysicalFields, [&](uint16_t, TFieldDefinition& Field) {
    TBlobBuffer* value = OpenValueIn(RecordBuffer, Field);
    if (value == nullptr || !value->IsDirty() || value->OpenMode() == BLOB_OPEN_COPY) return;
    value->SetSignature(FCursor.NextBlobSignature());
    PutBlobFieldSignature(RecordBuffer, Field, value->Signature());
  });
}

void TBlobValues::CancelAllBlobs(uint8_t* RecordBuffer) {
  ForEachBlobField(false, [&](uint16_t Number, TFieldDefinition& Field) {
    // An open empty value has flag byte 0 like a blank field, so the handle decides.
    TBlobBuffer* value = OpenValueIn(RecordBuffer, Field);
    if (value != nullptr && (!value->IsDirty() || value->EngineAllocated())) {
      FreeBlob(Number, RecordBuffer, false, false);
    }
  });
}

void TBlobValues::FreeAllBlobs(bool ForceFree) {
  THandleObjects& registry = FCursor.BlobBuffers();
  std::vector<TBlobBuffer*> doomed;
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (registry.NextObject(handle, object)) {
    auto* value = static_cast<TBlobBuffer*>(object);
    if (ForceFree || value->EngineAllocated()) doomed.push_back(value);
  }
  for (TBlobBuffer* value : doomed) DestroyValue(value);
}

void TBlobValues::CreateBlobCopies(uint8_t* RecordBuffer, bool UsePhysicalFields) {
  ForEachBlobField(UsePhysicalFields, [&](uint16_t Number, TFieldDefinition&) {
    int32_t size = 0;
    OpenBlob(Number, RecordBuffer, BLOB_OPEN_COPY, UsePhysicalFields, false, size);
  });
}

void TBlobValues::ReleaseBlobHandles(uint8_t* RecordBuffer, bool UsePhysicalFields) {
  ForEachBlobField(UsePhysicalFields, [&](uint16_t, TFieldDefinition& Field) {
    TBlobBuffer* value = OpenValueIn(RecordBuffer, Field);
    if (value == nullptr) return;
    value->DecUseCount();
    if (value->UseCount() > 0) {
      SetFieldHasValue(RecordBuffer, Field, true);
      return;
    }
    PutStoredReference(RecordBuffer, Field, *value);
    DestroyValue(value);
  });
}

TBlobValueStates::TBlobValueStates(TBlobValues& Values, const uint8_t* RecordBuffer,
                                   bool UsePhysicalFields) {
  Values.ForEachBlobField(UsePhysicalFields, [&](uint16_t, TFieldDefinition& Field) {
    TBlobBuffer* value = Values.OpenValueIn(RecordBuffer, Field);
    if (value == nullptr || value->OpenMode() == BLOB_OPEN_COPY) return;
    FStates.push_back({value, value->BlockNumber(), value->Signature(), value->IsDirty()});
  });
}

TBlobValueStates::~TBlobValueStates() {
  if (FKept) return;
  for (const TState& state : FStates) {
    state.Value->SetBlockNumber(state.BlockNumber);
    state.Value->SetSignature(state.Signature);
    state.Value->SetIsDirty(state.IsDirty);
  }
}

}  // namespace zeltim
