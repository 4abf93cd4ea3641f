/*
 * Lets callers work on the BLOB fields of a record buffer as whole values in memory. Opening a
 * field reads its chain into a TBlobBuffer, registers that with the cursor and replaces the
 * field's reference with the negated handle. Reading, writing, truncating and sizing find the
 * value through that handle, so they need an open first. Changes stay in the buffer, marked dirty,
 * and the last free puts block number and signature back into the field before the value is
 * destroyed. When a chain cannot be read as the record buffer names it, the stored record is
 * fetched again and the value read through it.
 */
#include "engine/storage/blob/blob_values.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_chain.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/cache/read_lock_release.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/sort_keys.h"

namespace zeltim {

namespace {

constexpr int32_t SIGNATURE_OFFSET = 4;  // after the reference, in the field's value

// A stored record fetched from the table, released when the holder goes.
class THeldRecord {
 public:
  explicit THeldRecord(TBlobCursor& Cursor) : FCursor(Cursor) {}
  ~THeldRecord() {
    if (FRecord != nullptr) FCursor.ReleaseRecordBuffer(FRecord);
  }
  // A copy would release the same record a second time.
  THeldRecord(const THeldRecord&) = delete;
  THeldRecord& operator=(const THeldRecord&) = delete;

  // False when the table changed while fetching, twice.
  bool Fetch(int32_t RecordNum) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (FCursor.FetchRecordBuffer(RecordNum, false, 0, false, FRecord)) return true;
      // Cleared after a failed try, so that the destructor releases only a record that a
      // successful fetch delivered.
      FRecord = nullptr;
    }
    return false;
  }
  TRecord* operator->() const { return FRecord; }

 private:
  TBlobCursor& FCursor;
  TRecord* FRecord = nullptr;
};

}  // namespace

int32_t GetBlobReference(const uint8_t* RecordBuffer, const TFieldDefinition& Field) {
  return GetNativeValue<int32_t>(FieldValue(RecordBuffer, Field));
}

void PutBlobReference(uint8_t* RecordBuffer, const TFieldDefinition& Field, int32_t Value) {
  PutNativeValue<int32_t>(FieldValue(RecordBuffer, Field), Value);
}

int32_t GetBlobFieldSignature(const uint8_t* RecordBuffer, const TFieldDefinition& Field) {
  return GetNativeValue<int32_t>(FieldValue(RecordBuffer, Field) + SIGNATURE_OFFSET);
}

void PutBlobFieldSignature(uint8_t* RecordBuffer, const TFieldDefinition& Field, int32_t Value) {
  PutNativeValue<int32_t>(FieldValue(RecordBuffer, Field) + SIGNATURE_OFFSET, Value);
}

// ---- Helpers ----

void TBlobValues::RaiseError(uint16_t Code, const TFieldDefinition* Field) const {
  RaiseEngineError(Code, {.DatabaseName = FCursor.ProperDataDirectoryName(),
                          .TableName = FCursor.ProperTableName(),
                          .FieldName = Field != nullptr ? Field->FieldName : std::string()});
}

TFieldDefinition& TBlobValues::BlobField(uint16_t FieldNum, bool UsePhysicalFields) {
  TFieldDefinition* field = UsePhysicalFields ? FCursor.GetPhysicalFieldDefinition(FieldNum)
                                              : FCursor.GetFieldDefinition(FieldNum);
  // The null test comes first, so that DataType is read only from a definition that exists;
  // RaiseError accepts the null and reports an empty field name.
  if (field == nullptr || field->DataType != dtBlob) RaiseError(ZELTIM_NOTABLOB, field);
  return *field;
}

int32_t TBlobValues::CheckBlobHandle(int32_t FieldValue) const {
  // Handles run from 1 to MAX_BLOB_BUFFERS; anything further below 0 is no handle (and the
  // lowest value of all could not even be negated).
  if (FieldValue >= 0 || FieldValue < -MAX_BLOB_BUFFERS) RaiseError(ZELTIM_INVALIDBLOBHANDLE);
  // A reference of -3 gives handle 3; a block number such as 7, the 0 of a field without a chain,
  // and -257 have all raised by now.
  return InvertBlobReference(FieldValue);
}

TBlobBuffer* TBlobValues::FindBlobBuffer(int32_t Handle) const {
  auto* value = static_cast<TBlobBuffer*>(FCursor.BlobBuffers().FindObject(Handle));
  // The cast above is unchecked, so the registry must hold nothing but TBlobBuffer objects. The
  // value stays the registry's to find: callers get a pointer that is good until DestroyValue.
  if (value == nullptr) RaiseError(ZELTIM_INVALIDBLOBHANDLE);
  return value;
}

TBlobBuffer* TBlobValues::OpenValueIn(const uint8_t* RecordBuffer,
                                      const TFieldDefinition& Field) const {
  const int32_t reference = GetBlobReference(RecordBuffer, Field);
  // The same range as in CheckBlobHandle, but answered with nullptr instead of an error, so that a
  // caller may ask about a field that still holds a block number.
  if (reference >= 0 || reference < -MAX_BLOB_BUFFERS) return nullptr;
  return static_cast<TBlobBuffer*>(
      FCursor.BlobBuffers().FindObject(InvertBlobReference(reference)));
}

TBlobBuffer& TBlobValues::HandleValue(const uint8_t* RecordBuffer,
                                      const TFieldDefinition& Field) const {
  return *FindBlobBuffer(CheckBlobHandle(GetBlobReference(RecordBuffer, Field)));
}

void TBlobValues::PutHandle(uint8_t* RecordBuffer, const TFieldDefinition& Field,
                            const TBlobBuffer& Value) {
  PutBlobReference(RecordBuffer, Field, InvertBlobReference(Value.Handle()));
  // The flag follows the size at this moment, so whatever changes the size must come through here
  // again: a value cut to 0 bytes clears the flag, one grown to 5 bytes sets it.
  SetFieldHasValue(RecordBuffer, Field, Value.Size() > 0);
}

void TBlobValues::PutStoredReference(uint8_t* RecordBuffer, const TFieldDefinition& Field,
                                     const TBlobBuffer& Value) {
  // Only reference and signature are written; the flag byte keeps what PutHandle last put there.
  PutBlobReference(RecordBuffer, Field, Value.BlockNumber());
  PutBlobFieldSignature(RecordBuffer, Field, Value.Signature());
}

void TBlobValues::DestroyValue(TBlobBuffer* Value) {
  // Unregistered before it is deleted, or the registry would go on handing out a dangling pointer.
  FCursor.BlobBuffers().RemoveObject(Value);
  delete Value;
}

int32_t TBlobValues::GetBlobSignature(uint16_t FieldNum, const uint8_t* RecordBuffer,
                                      bool UsePhysicalFields) {
  return GetBlobFieldSignature(RecordBuffer, BlobField(FieldNum, UsePhysicalFields));
}

void TBlobValues::PutBlobSignature(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t BlobSignature,
                                   bool UsePhysicalFields) {
  PutBlobFieldSignature(RecordBuffer, BlobField(FieldNum, UsePhysicalFields), BlobSignature);
}

void TBlobValues::ResetBlobNull(uint16_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields) {
  SetFieldHasValue(RecordBuffer, BlobField(FieldNum, UsePhysicalFields), true);
}

// ---- Reading ----

bool TBlobValues::ReadBlobChain(TBlobBuffer& Value) {
  std::vector<uint8_t> stored;
  // The result is turned round: a failed walk returns true, which asks the caller to find the
  // value anew. The bytes are gathered in a vector of their own, so a walk that breaks off leaves
  // the value's buffer as it was.
  if (!WalkBlobChain(FCursor.BlobFile(), Value.BlockNumber(), Value.Signature(), stored,
                     &FCursor)) {
    return true;
  }
  Value.AssignValue(std::move(stored));
  // The bytes just taken are the stored ones, so there is nothing to write back.
  Value.SetIsDirty(false);
  Value.UncompressBuffer();
  return false;
}

bool TBlobValues::SameRowApartFrom(const uint8_t* Stored, const uint8_t* RecordBuffer,
                                   const TFieldDefinition& Field) {
  const uint16_t count = FCursor.PhysicalFieldCount();
  // The test for 0 ends the loop when count is 65535: the 16-bit number then wraps to 0, which is
  // again within count.
  for (uint16_t number = 1; number <= count && number != 0; ++number) {
    const TFieldDefinition* other = FCursor.GetPhysicalFieldDefinition(number);
    // The field is recognized by its offset, not its number, because Field may come from the
    // visible definitions, which are numbered apart from the physical ones walked here.
    if (other == nullptr || IsPseudoField(*other) || other->Offset == Field.Offset) continue;
    if (other->DataType != dtBlob) {
      // The extra byte is the flag in front of the data: a 10-byte field compares 11 bytes, so
      // NULL and a value with the same data bytes still differ.
      const size_t length = size_t{1} + other->DataSize;
      if (!std::equal(Stored + other->Offset, Stored + other->Offset + length,
                      RecordBuffer + other->Offset)) {
        return false;
      }
      continue;
    }
    // Another value of the row: one read already must be the one the stored record names; one
    // the caller changed is the caller's own.
    int32_t signature = GetBlobFieldSignature(RecordBuffer, *other);
    // A field that holds a handle no longer names a block, so the signature is taken from the open
    // value. A handle without a value gives nothing to compare and is passed over.
    if (GetBlobReference(RecordBuffer, *other) < 0) {
      const TBlobBuffer* open = OpenValueIn(RecordBuffer, *other);
      if (open == nullptr || open->IsDirty()) continue;
      signature = open->Signature();
    }
    if (signature != GetBlobFieldSignature(Stored, *other)) return false;
  }
  return true;
}

void TBlobValues::ReadChangedValue(TBlobBuffer& Value, const TFieldDefinition& Field,
                                   uint8_t* RecordBuffer) {
  // The record is fetched again, under the read lock the chain's read took, and its value read
  // through it. The value is taken only while the rest of the row is as the caller holds it, so
  // that no row reads with its values from another version than its fields.
  for (int32_t attempt = 0; attempt < MAX_VALUE_REREADS; ++attempt) {
    {
      THeldRecord stored(FCursor);
      if (Value.RecordNumber() < 1) RaiseError(ZELTIM_KEYORRECDELETED);
      // A failed fetch uses up one of the rounds; with two tries in each, three rounds make at
      // most six fetches.
      if (!stored.Fetch(Value.RecordNumber())) continue;
      // A record number can be used again, so a place in use proves nothing by itself: the ID must
      // be the one the caller's buffer carries.
      if (stored->Status() == RECORD_FREE || stored->ID() != GetRecordID(RecordBuffer)) {
        RaiseError(ZELTIM_KEYORRECDELETED);
      }
      const int32_t reference = GetBlobReference(stored->Buffer(), Field);
      const int32_t signature = GetBlobFieldSignature(stored->Buffer(), Field);
      // Only a value written again can be of another version; a chain read again because
      // the table changed elsewhere is still the row's.
      const bool rewritten = reference != Value.BlockNumber() || signature != Value.Signature();
      // A value held as block 40 with signature 7 and now stored as block 52 with signature 8
      // counts as rewritten, and the rest of the row is compared. With the same pair stored, that
      // comparison is skipped.
      if (rewritten && !SameRowApartFrom(stored->Buffer(), RecordBuffer, Field)) {
        RaiseError(ZELTIM_KEYORRECDELETED);
      }
      PutBlobReference(RecordBuffer, Field, reference);
      PutBlobFieldSignature(RecordBuffer, Field, signature);
      // The value takes the same pair as the field, so that the next read follows the new chain
      // and a further round compares against this version, not the first one.
      Value.SetBlockNumber(reference);
      Value.SetSignature(signature);
    }
    // The stored record has been released by now. A chain that changes again during this read
    // starts another round.
    if (!ReadBlobChain(Value)) return;
  }
  RaiseError(ZELTIM_MEMOCORRUPT);
}

// ---- One field ----

void TBlobValues::OpenBlob(uint16_t FieldNum, uint8_t* RecordBuffer, uint8_t Mode,
                           bool UsePhysicalFields, bool SystemBlob, int32_t& NewSize) {
  NewSize = 0;
  TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  TReadLockRelease unlock(FCursor);
  FCursor.CheckForTableChanges();

  const int32_t reference = GetBlobReference(RecordBuffer, field);
  if (reference < 0) {
    TBlobBuffer* open = OpenValueIn(RecordBuffer, field);
    if (open == nullptr) RaiseError(ZELTIM_INVALIDBLOBOFFSET);
    // The engine's open passes to the user without being counted again: with a count of 1 it stays
    // 1, and one FreeBlob closes the value. Any other open adds one and needs a FreeBlob of its
    // own.
    if (Mode == BLOB_OPEN_READ_WRITE && !SystemBlob && open->EngineAllocated()) {
      open->SetEngineAllocated(false);
    } else {
      open->IncUseCount();
    }
    // Writes go to the one buffer of the field, so it must take them.
    if (Mode == BLOB_OPEN_READ_WRITE && open->OpenMode() == BLOB_OPEN_READ) {
      open->SetOpenMode(BLOB_OPEN_READ_WRITE);
    }
    NewSize = open->Size();
    return;
  }

  auto value = std::make_unique<TBlobBuffer>(&FCursor);
  THandleObjects& registry = FCursor.BlobBuffers();
  registry.AddObject(value.get());
  try {
    value->SetFieldDefinition(&field);
    value->SetBlockNumber(reference);
    // ReadChangedValue fetches the stored record by this number and raises when it is below 1.
    value->SetRecordNumber(GetOriginalNumber(RecordBuffer));
    value->SetOpenMode(Mode);
    value->SetEngineAllocated(SystemBlob);
    value->SetSignature(GetBlobFieldSignature(RecordBuffer, field));
    if (ReadBlobChain(*value)) ReadChangedValue(*value, field, RecordBuffer);
    value->IncUseCount();
    // Saved straight after the read, before the caller can change any byte.
    if (FCursor.IsTextIndexField(field.FieldNum)) value->SaveBuffer();
  } catch (...) {
    // The registry has only a plain pointer, so the value must leave it before the unique_ptr
    // destroys the value on the way out.
    registry.RemoveObject(value.get());
    throw;
  }
  NewSize = value->Size();
  // The field gets the handle only after everything that can fail in the read has passed, so a
  // failed open leaves no handle behind. The unique_ptr then lets go, and the value lives on
  // through the registry.
  PutHandle(RecordBuffer, field, *value);
  (void)value.release();
}

void TBlobValues::FreeBlob(uint16_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields,
                           bool /*SystemBlob*/) {
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  TBlobBuffer& value = HandleValue(RecordBuffer, field);
  value.DecUseCount();
  // Of two opens, the first free leaves a count of 1 and the handle in the field; only the second
  // goes on.
  if (value.UseCount() > 0) return;
  // Must come before DestroyValue, since both numbers are read from the value.
  PutStoredReference(RecordBuffer, field, value);
  DestroyValue(&value);
}

void TBlobValues::GetBlob(uint16_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset,
                          void* Buffer, int32_t ReadBytes, int32_t& ActualBytes,
                          bool UsePhysicalFields) {
  ActualBytes = 0;
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  const TBlobBuffer& value = HandleValue(RecordBuffer, field);
  if (Offset < 0) RaiseError(ZELTIM_INVALIDBLOBOFFSET, &field);
  if (ReadBytes < 0) RaiseError(ZELTIM_INVALIDBLOBLEN, &field);
  // Reading at or past the end is no error and gives 0 bytes. In a 10-byte value, offset 4 with a
  // count of 2147483647 gives 6.
  if (Offset >= value.Size()) return;
  // Counted apart from the offset, so that a count near the largest one reads to the end.
  ActualBytes = std::min(ReadBytes, value.Size() - Offset);
  if (ActualBytes > 0) std::memcpy(Buffer, value.Buffer() + Offset, size_t(ActualBytes));
}

void TBlobValues::PutBlob(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t Offset,
                          const void* Buffer, int32_t WriteBytes, bool UsePhysicalFields) {
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  TBlobBuffer& value = HandleValue(RecordBuffer, field);
  if (Offset < 0) RaiseError(ZELTIM_INVALIDBLOBOFFSET, &field);
  if (WriteBytes < 0) RaiseError(ZELTIM_INVALIDBLOBLEN, &field);
  // Added in 64 bits: offset 2147483647 and 1 byte make 2147483648, which 32 bits could not hold
  // and the next line refuses.
  const int64_t end = int64_t{Offset} + WriteBytes;
  if (end > INT32_MAX) RaiseError(ZELTIM_INVALIDBLOBOFFSET, &field);
  // Tested after the arguments, so a bad offset or length raises even for a value that ignores
  // writes, as read-only values and copies do.
  if (value.OpenMode() != BLOB_OPEN_READ_WRITE) return;
  value.SetIsDirty(true);
  // The value only grows here: 3 bytes at offset 2 of a 10-byte value leave it at 10, at offset 12
  // they make it 15. A write of 0 bytes past the end still extends it to the offset.
  if (end > value.Size()) value.SetSize(static_cast<int32_t>(end));
  // Buffer() is asked for after SetSize, which may have changed where the bytes lie.
  if (WriteBytes > 0) std::memcpy(value.Buffer() + Offset, Buffer, size_t(WriteBytes));
  PutHandle(RecordBuffer, field, value);
}

void TBlobValues::TruncateBlob(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t NewBytes,
                               bool UsePhysicalFields) {
  const TFieldDefinition& field = BlobField(FieldNum, UsePhysicalFields);
  TBlobBuffer& value = HandleValue(RecordBuffer, field);
  if (NewBytes < 0) RaiseError(ZELTIM_INVALIDBLOBLEN, &field);
  if (value.OpenMode() != BLOB_OPEN_READ_WRITE) return;
  // Marked changed even when NewBytes equals the present size.
  value.SetIsDirty(true);
  value.SetSize(NewBytes);
  PutHandle(RecordBuffer, field, value);
}

void TBlobValues::GetBlobSize(uint16_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size,
                              bool UsePhysicalFields) {
  Size = HandleValue(RecordBuffer, BlobField(FieldNum, UsePhysicalFields)).Size();
}

bool TBlobValues::ValidBlobHandle(uint16_t FieldNum, const uint8_t* RecordBuffer,
                                  bool UsePhysicalFields) {
  // A block number or an unknown handle gives false, but a field that is no BLOB still raises in
  // BlobField.
  return OpenValueIn(RecordBuffer, BlobField(FieldNum, UsePhysicalFields)) != nullptr;
}

}  // namespace zeltim
