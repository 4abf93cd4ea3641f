// The base block buffer: contents, flags and the deciphering read and enciphering write of
// the block image that every kind shares.
#include "engine/storage/cache/buffer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "engine/storage/cache/buffered_file.h"
#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/values/sort_keys.h"

namespace zeltim {

namespace {

// Each buffer object starts its stamps at a base of its own, 2^32 apart from every other's, so
// that no two objects ever show the same stamp.
uint64_t NewVersionBase() {
  static std::atomic<uint64_t> next{1};
  // Relaxed order is enough, because callers need distinct numbers and nothing else is published
  // through this counter.
  return next.fetch_add(uint64_t{1} << 32, std::memory_order_relaxed);
}

}  // namespace

TBuffer::TBuffer(TBufferedFile* Owner) : FBufferedFile(Owner), FVersion(NewVersionBase()) {
  SetSize(Owner->BufferSize());
}

// The buffer starts in memory supplied by the caller, which must stay valid while it is in use.
// FHeap doesn't own it, so a later move to the heap leaves it for the caller to free.
TBuffer::TBuffer(TBufferedFile* Owner, uint8_t* Bytes, int32_t Reserved)
    : FBufferedFile(Owner), FData(Bytes), FReserved(Reserved), FVersion(NewVersionBase()) {
  SetSize(Owner->BufferSize());
}

void TBuffer::Reserve(int32_t Value) {
  if (Value <= FReserved) return;
  std::unique_ptr<uint8_t[]> heap(new uint8_t[static_cast<size_t>(Value)]);
  // The copy comes before FHeap is replaced, since FData may point into the old heap block that
  // the replacement frees. Pointers into the contents taken earlier no longer hold afterwards.
  if (FAllocated > 0) std::memcpy(heap.get(), FData, static_cast<size_t>(FAllocated));
  FHeap = std::move(heap);
  FData = FHeap.get();
  FReserved = Value;
}

void TBuffer::Allocate(int32_t Value) {
  if (Value <= FAllocated) return;
  // Growing by at least half again keeps contents that take one entry after another from
  // moving at every entry.
  if (Value > FReserved) {
    // With 4096 bytes reserved, a request for 4100 reserves 6144, while one for 10000 gets exactly
    // that. The sum is made in 64 bits so that it can't overflow before being capped.
    const int64_t grown = std::min<int64_t>(INT32_MAX, int64_t{FReserved} + FReserved / 2);
    Reserve(static_cast<int32_t>(std::max<int64_t>(Value, grown)));
  }
  std::memset(FData + FAllocated, 0, static_cast<size_t>(Value - FAllocated));
  FAllocated = Value;
}

void TBuffer::SetSize(int32_t Value) {
  if (Value < 0) Value = 0;
  // This runs while the old size and contents are still in place. Shrinking frees nothing, and
  // growing again within the allocated bytes shows what they held before, not zeros.
  if (FSize != Value) BeforeChange();
  Allocate(Value);
  if (FSize != Value) MarkChanged();
  FSize = Value;
}

void TBuffer::EnsureCapacity() { Allocate(FBufferedFile->BufferSize()); }

void TBuffer::ReusableChanged() { FBufferedFile->ReusableChanged(this); }

void TBuffer::KeepJournalCopy() { FBufferedFile->KeepJournalCopy(this); }

uint8_t* TBuffer::BytesToChange(int32_t Offset, int32_t Length) {
  if (FJournalCopyDue) {
    // Comparing with FSize - Length avoids the overflow that Offset + Length could cause. For 4096
    // bytes and Length 8, the last offset accepted is 4088. Other ranges have the whole buffer
    // kept.
    if (Offset >= 0 && Length >= 0 && Length <= MAX_KEPT_BYTES && Offset <= FSize - Length) {
      FBufferedFile->KeepJournalBytes(this, Offset, Length);
    } else {
      KeepJournalCopy();
    }
  }
  return FData + Offset;
}

void TBuffer::Copy(const TBuffer& ToCopy) {
  BeforeChange();
  MarkChanged();
  // The dirty flag comes from the source too, which is why PutBack sets it again after restoring
  // an image. The size is not taken over: the shorter of the two limits the copy.
  FIsDirty = ToCopy.FIsDirty;
  FNumber = ToCopy.FNumber;
  int32_t count = std::min(FSize, ToCopy.FSize);
  if (count > 0) std::memcpy(FData, ToCopy.FData, static_cast<size_t>(count));
  NoteReusable();
}

void TBuffer::CopyBuffer(const uint8_t* BufferToCopy) {
  BeforeChange();
  if (FSize > 0) std::memcpy(FData, BufferToCopy, static_cast<size_t>(FSize));
  MarkChanged();
  FIsDirty = true;
}

void TBuffer::CopyToBuffer(uint8_t* BufferToCopyTo) const {
  if (FSize > 0) std::memcpy(BufferToCopyTo, FData, static_cast<size_t>(FSize));
}

void TBuffer::Initialize(uint8_t /*DefinitionPos*/) {
  BeforeChange();
  // All allocated bytes are cleared, not just FSize, so that a later growth within them shows
  // zeros.
  if (FAllocated > 0) std::memset(FData, 0, static_cast<size_t>(FAllocated));
  MarkChanged();
  FWriteFlag = false;
  FReadFlag = false;
  FIsDirty = false;
  NoteReusable();
}

bool TBuffer::IsEqualTo(const TBuffer& ToCompare) const {
  // The other buffer may hold less memory than this one's Size; it cannot be equal then.
  if (ToCompare.FAllocated < FSize) return false;
  return CompareBytes(FData, ToCompare.FData, static_cast<size_t>(FSize), false) == 0;
}

bool TBuffer::IsEqualToBuffer(const uint8_t* BufferToCompare) const {
  return CompareBytes(FData, BufferToCompare, static_cast<size_t>(FSize), false) == 0;
}

void TBuffer::Read(uint8_t* ReadBuffer) {
  bool guarded = FReadFlag;
  // The flag is used up by this call even when the read is skipped. Held or dirty buffers keep
  // their contents, which may be newer than the block read.
  FReadFlag = false;
  if (guarded || FUseCount > 0 || FIsDirty) return;
  TBufferedFileOwner* table = FBufferedFile->DataTable();
  if (table->Encrypted()) table->Decrypt(ReadBuffer, FBufferedFile->IOBlockSize());
  // ReadImage copies BufferSize bytes without a check of its own, so the room must be there first.
  EnsureCapacity();
  MarkChanged();
  ReadImage(ReadBuffer);
  FIsDirty = false;
}

void TBuffer::Write(uint8_t* WriteBuffer) {
  EnsureCapacity();
  WriteImage(WriteBuffer);
  TBufferedFileOwner* table = FBufferedFile->DataTable();
  // Enciphering works on WriteBuffer after the image has been copied there, so the buffer's own
  // bytes stay readable in memory.
  if (table->Encrypted()) table->Encrypt(WriteBuffer, FBufferedFile->IOBlockSize());
  FWriteFlag = false;
  FIsDirty = false;
  NoteReusable();
}

void TBuffer::ReadImage(const uint8_t* Image) {
  int32_t count = FBufferedFile->BufferSize();
  if (count > 0) std::memcpy(FData, Image, static_cast<size_t>(count));
}

void TBuffer::WriteImage(uint8_t* Image) const {
  int32_t count = FBufferedFile->BufferSize();
  if (count > 0) std::memcpy(Image, FData, static_cast<size_t>(count));
}

}  // namespace zeltim
