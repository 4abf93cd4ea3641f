// The base block buffer: contents, flags and the deciphering read and enciphering write of
// the block image that every kind shares.
#include "engine/storage/cache/buffer.h"

#include <algorithm>
#include <atomic>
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
  return next.fetch_add(uint64_t{1} << 32, std::memory_order_relaxed);
}

}  // namespace

TBuffer::TBuffer(TBufferedFile* Owner) : FBufferedFile(Owner), FVersion(NewVersionBase()) {
  SetSize(Owner->BufferSize());
}

void TBuffer::SetSize(int32_t Value) {
  if (Value < 0) Value = 0;
  if (static_cast<size_t>(Value) > FMemory.size()) FMemory.resize(static_cast<size_t>(Value), 0);
  if (FSize != Value) MarkChanged();
  FSize = Value;
}

void TBuffer::EnsureCapacity() {
  int32_t needed = FBufferedFile->BufferSize();
  if (needed > 0 && static_cast<size_t>(needed) > FMemory.size()) {
    FMemory.resize(static_cast<size_t>(needed), 0);
  }
}

void TBuffer::Copy(const TBuffer& ToCopy) {
  MarkChanged();
  FIsDirty = ToCopy.FIsDirty;
  FNumber = ToCopy.FNumber;
  int32_t count = std::min(FSize, ToCopy.FSize);
  if (count > 0) std::memcpy(FMemory.data(), ToCopy.FMemory.data(), static_cast<size_t>(count));
}

void TBuffer::CopyBuffer(const uint8_t* BufferToCopy) {
  if (FSize > 0) std::memcpy(FMemory.data(), BufferToCopy, static_cast<size_t>(FSize));
  MarkChanged();
  FIsDirty = true;
}

void TBuffer::CopyToBuffer(uint8_t* BufferToCopyTo) const {
  if (FSize > 0) std::memcpy(BufferToCopyTo, FMemory.data(), static_cast<size_t>(FSize));
}

void TBuffer::Initialize(uint8_t /*DefinitionPos*/) {
  std::fill(FMemory.begin(), FMemory.end(), 0);
  MarkChanged();
  FWriteFlag = false;
  FReadFlag = false;
  FIsDirty = false;
}

bool TBuffer::IsEqualTo(const TBuffer& ToCompare) const {
  // The other buffer may hold less memory than this one's Size; it cannot be equal then.
  if (ToCompare.FMemory.size() < static_cast<size_t>(FSize)) return false;
  return CompareBytes(FMemory.data(), ToCompare.FMemory.data(), static_cast<size_t>(FSize),
                      false) == 0;
}

bool TBuffer::IsEqualToBuffer(const uint8_t* BufferToCompare) const {
  return CompareBytes(FMemory.data(), BufferToCompare, static_cast<size_t>(FSize), false) == 0;
}

void TBuffer::Read(uint8_t* ReadBuffer) {
  bool guarded = FReadFlag;
  FReadFlag = false;
  if (guarded || FUseCount > 0 || FIsDirty) return;
  TBufferedFileOwner* table = FBufferedFile->DataTable();
  if (table->Encrypted()) table->Decrypt(ReadBuffer, FBufferedFile->IOBlockSize());
  EnsureCapacity();
  MarkChanged();
  ReadImage(ReadBuffer);
  FIsDirty = false;
}

void TBuffer::Write(uint8_t* WriteBuffer) {
  EnsureCapacity();
  WriteImage(WriteBuffer);
  TBufferedFileOwner* table = FBufferedFile->DataTable();
  if (table->Encrypted()) table->Encrypt(WriteBuffer, FBufferedFile->IOBlockSize());
  FWriteFlag = false;
  FIsDirty = false;
}

void TBuffer::ReadImage(const uint8_t* Image) {
  int32_t count = FBufferedFile->BufferSize();
  if (count > 0) std::memcpy(FMemory.data(), Image, static_cast<size_t>(count));
}

void TBuffer::WriteImage(uint8_t* Image) const {
  int32_t count = FBufferedFile->BufferSize();
  if (count > 0) std::memcpy(Image, FMemory.data(), static_cast<size_t>(count));
}

}  // namespace zeltim
