// Undoing a flush of the block cache: the bytes each write overwrites are kept while the undo
// is open, so that a flush a failed write stopped halfway can be taken back on the disk, and
// the cache made to hold its changes as unwritten again.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/storage/cache/buffered_file.h"
#include "engine/storage/files/file_section_guard.h"

namespace zeltim {

void TBufferedFile::OpenFlushUndo() {
  if (FFlushUndo.Depth > 0) {
    ++FFlushUndo.Depth;
    return;
  }
  FFlushUndo.Size = GetSize();
  FFlushUndo.Ranges.clear();
  FFlushUndo.Written.clear();
  SaveHeaderState(THeaderSlot::Flush);
  FFlushUndo.Depth = 1;
}

void TBufferedFile::CommitFlushUndo() noexcept {
  if (FFlushUndo.Depth == 0 || --FFlushUndo.Depth > 0) return;
  FFlushUndo.Ranges.clear();
  FFlushUndo.Written.clear();
}

bool TBufferedFile::RollbackFlushUndo() noexcept {
  if (FFlushUndo.Depth == 0) return true;
  FFlushUndo.Depth = 0;
  bool restored = true;
  try {
    TFileSectionGuard section(*this);
    // The last first, so that bytes written twice end as they were before the first write.
    for (auto range = FFlushUndo.Ranges.rbegin(); range != FFlushUndo.Ranges.rend(); ++range) {
      Seek(range->Position, 0);
      TEngineFile::Write(range->Bytes.get(), range->Length);
    }
    if (GetSize() != FFlushUndo.Size) {
      Seek(FFlushUndo.Size, 0);
      TEngineFile::Write(nullptr, 0);
    }
  } catch (...) {
    restored = false;
  }

  RestoreHeaderState(THeaderSlot::Flush);
  // The buffers written are unwritten again, ahead of those still queued, in their order.
  std::vector<TBuffer*> requeued;
  for (const int32_t number : FFlushUndo.Written) {
    TBuffer* buffer = FindBuffer(number);
    if (buffer == nullptr) continue;
    buffer->SetIsDirty(true);
    if (buffer->WriteFlag()) continue;
    try {
      requeued.push_back(buffer);
      buffer->SetWriteFlag(true);
    } catch (...) {
      // Without room to queue it the buffer stays dirty and is queued when next released.
    }
  }
  try {
    FWriteBuffers.insert(FWriteBuffers.begin(), requeued.begin(), requeued.end());
  } catch (...) {
    for (TBuffer* buffer : requeued) buffer->SetWriteFlag(false);
  }
  FFlushUndo.Depth = 1;
  CommitFlushUndo();
  return restored;
}

void TBufferedFile::ReserveSpace() {
  // Up to the end of the highest block a flush would write: the blocks the queue holds, or for
  // an exclusive file every block flagged for writing. A header that claims more blocks than
  // were ever written asks for nothing.
  int32_t highest = 0;
  if (Exclusive()) {
    for (const TBuffer* buffer : FBuffers.InOrder()) {
      if (buffer->WriteFlag()) highest = std::max(highest, buffer->Number());
    }
  } else {
    for (const TBuffer* buffer : FWriteBuffers) highest = std::max(highest, buffer->Number());
  }
  if (highest == 0) return;
  const int64_t size = HeaderSize() + int64_t{highest} * IOBlockSize();
  if (GetSize() < size) Reserve(size);
}

void TBufferedFile::Write(const void* Buffer, int32_t NumBytes) {
  if (FFlushUndo.Depth > 0) KeepOverwrittenBytes(NumBytes);
  TEngineFile::Write(Buffer, NumBytes);
}

void TBufferedFile::KeepOverwrittenBytes(int32_t NumBytes) {
  TFileSectionGuard section(*this);
  const int64_t position = GetPos();
  // The table's mark comes before any write of the flush, and it may move this file's
  // position when this is the data file.
  FDataTable->BeforeFlushWrite();
  Seek(position, 0);
  // A write of no bytes cuts the file there: everything after it is overwritten.
  const int64_t end =
      NumBytes == 0 ? FFlushUndo.Size : std::min(position + NumBytes, FFlushUndo.Size);
  if (position < 0 || position >= end) return;
  const auto length = static_cast<int32_t>(std::min<int64_t>(end - position, INT32_MAX));
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(length));
  const int32_t read = Read(bytes.get(), length, true);
  if (read > 0) {
    // Kept in memory first: a failure to keep them in the rollback file fails the write, and
    // the undo in memory then takes back what came before.
    FFlushUndo.Ranges.push_back({position, std::move(bytes), read});
    FDataTable->KeepForRollback(FKind, position, FFlushUndo.Ranges.back().Bytes.get(), read);
  }
  Seek(position, 0);
}

int64_t TBufferedFile::FlushUndoSize() const { return FFlushUndo.Depth > 0 ? FFlushUndo.Size : -1; }

}  // namespace zeltim
