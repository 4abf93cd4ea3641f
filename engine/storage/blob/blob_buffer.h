// TBlobBuffer, one BLOB value open in a cursor: the whole value in memory (uncompressed), the
// chain and signature it was read from, how it was opened and how often, and the copy of the
// value as opened that the full-text index needs to replace its words.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/storage/values/handle_objects.h"

namespace zeltim {

class TBlobCursor;
struct TFieldDefinition;

// Open modes.
constexpr uint8_t BLOB_OPEN_READ = 1;
constexpr uint8_t BLOB_OPEN_READ_WRITE = 2;
constexpr uint8_t BLOB_OPEN_COPY = 3;  // a private copy, never written back

// Registered in its cursor's BlobBuffers under its Handle; the record buffer's field then
// holds -Handle. The value is always the uncompressed one: the stored form is made apart when
// the value is written, so that a value still open after its record was written, or a write
// that is tried again, never sees compressed bytes.
class TBlobBuffer : public THandleObject {
 public:
  // Empty and clean.
  explicit TBlobBuffer(TBlobCursor* Owner) : FDataCursor(Owner) {}

  TBlobCursor* DataCursor() const { return FDataCursor; }
  bool IsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  int32_t Signature() const { return FSignature; }
  void SetSignature(int32_t Value) { FSignature = Value; }
  TFieldDefinition* FieldDefinition() const { return FFieldDefinition; }
  void SetFieldDefinition(TFieldDefinition* Value) { FFieldDefinition = Value; }
  // First block of the value's chain, 0 when it has none.
  int32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(int32_t Value) { FBlockNumber = Value; }
  int32_t RecordNumber() const { return FRecordNumber; }
  void SetRecordNumber(int32_t Value) { FRecordNumber = Value; }
  uint8_t OpenMode() const { return FOpenMode; }
  void SetOpenMode(uint8_t Value) { FOpenMode = Value; }
  uint16_t UseCount() const { return FUseCount; }
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  // Opened by the engine for its own work rather than by a user of the cursor.
  bool EngineAllocated() const { return FEngineAllocated; }
  void SetEngineAllocated(bool Value) { FEngineAllocated = Value; }

  uint8_t* Buffer() { return FBuffer.data(); }
  const uint8_t* Buffer() const { return FBuffer.data(); }
  int32_t Size() const { return static_cast<int32_t>(FBuffer.size()); }
  // A different size marks the value changed; a grown part is zero-filled. Below 0 counts
  // as 0 (callers refuse such sizes first).
  void SetSize(int32_t Value);
  // Takes Value as the value read from the file, leaving IsDirty as it is.
  void AssignValue(std::vector<uint8_t>&& Value) { FBuffer = std::move(Value); }

  // The value as it was opened, kept for the full-text index's fields only.
  const uint8_t* OldBuffer() const { return FOldBuffer.data(); }
  int32_t OldSize() const { return static_cast<int32_t>(FOldBuffer.size()); }
  void SaveBuffer() { FOldBuffer = FBuffer; }

  // The form the value is stored in: for a compressed field (Compression above 0) the
  // engine's Compress of the value into Compressed, else the value itself. Raises 15001 when
  // compressing fails, or for a value larger than reads may uncompress (so that nothing is
  // stored that cannot be read back).
  std::span<const uint8_t> CompressBuffer(std::vector<uint8_t>& Compressed) const;
  // Replaces the value, as read from the file, by its uncompressed form for a compressed
  // field; 15002 when that fails or passes the engine's ceiling. IsDirty stays.
  void UncompressBuffer();

 private:
  bool Compressed() const;

  TBlobCursor* FDataCursor;
  bool FIsDirty = false;
  int32_t FSignature = 0;
  TFieldDefinition* FFieldDefinition = nullptr;
  int32_t FBlockNumber = 0;
  int32_t FRecordNumber = 0;
  std::vector<uint8_t> FBuffer;
  std::vector<uint8_t> FOldBuffer;
  uint8_t FOpenMode = BLOB_OPEN_READ;
  uint16_t FUseCount = 0;
  bool FEngineAllocated = false;
};

}  // namespace zeltim
