// Undoing a flush of the block cache: the bytes each write overwrites are kept while the undo
// is open, so that a flush a failed write stopped halfway can be taken back on the disk, and
// the cache made to hold its changes as unwritten again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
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
  FFlushUndo.Kept.clear();
  SaveHeaderState(THeaderSlot::Flush);
  FFlushUndo.Depth = 1;
}

void TBufferedFile::CommitFlushUndo() noexcept {
  if (FFlushUndo.Depth == 0 || --FFlushUndo.Depth > 0) return;
  FFlushUndo.Ranges.clear();
  FFlushUndo.Written.clear();
  FFlushUndo.Kept.clear();
  // A large flush's scratch goes; a small one's serves the next flush.
  if (FFlushUndo.Scratch.capacity() > MAX_FLUSH_WRITE_BYTES) {
    std::vector<uint8_t>().swap(FFlushUndo.Scratch);
  }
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
  Reserve(HeaderSize() + int64_t{highest} * IOBlockSize());
}

void TBufferedFile::Write(const void* Buffer, int32_t NumBytes) {
  if (FFlushUndo.Depth > 0) {
    if (!FFlushUndo.KeptAhead) {
      KeepOverwrittenBytes(GetPos(), NumBytes, static_cast<const uint8_t*>(Buffer));
    }
    // Whatever was kept for the rollback file is there before this write.
    FDataTable->BeforeEachFlushWrite();
  }
  TEngineFile::Write(Buffer, NumBytes);
}

void TBufferedFile::KeepForFlushUndo(int64_t Position, int32_t Length) {
  if (FFlushUndo.Depth > 0 && Length > 0) KeepOverwrittenBytes(Position, Length);
}

namespace {

// Whether the spans of Kept cover From to To.
bool SpanKept(const std::map<int64_t, int64_t>& Kept, int64_t From, int64_t To) {
  auto span = Kept.upper_bound(From);
  if (span == Kept.begin()) return false;
  --span;
  return span->second >= To;
}

// Adds From to To to Kept, merged with the spans it meets.
void AddKeptSpan(std::map<int64_t, int64_t>& Kept, int64_t From, int64_t To) {
  auto span = Kept.upper_bound(From);
  if (span != Kept.begin() && std::prev(span)->second >= From) {
    --span;
    From = span->first;
    To = std::max(To, span->second);
  }
  while (span != Kept.end() && span->first <= To) {
    To = std::max(To, span->second);
    span = Kept.erase(span);
  }
  Kept.emplace(From, To);
}

}  // namespace

void TBufferedFile::KeepChangedBytes(int64_t Position, int32_t Length, const uint8_t* NewBytes) {
  if (FFlushUndo.Depth > 0 && Length > 0) KeepOverwrittenBytes(Position, Length, NewBytes);
}

void TBufferedFile::KeepOverwrittenBytes(int64_t Position, int32_t NumBytes,
                                         const uint8_t* NewBytes) {
  TFileSectionGuard section(*this);
  const int64_t restore = GetPos();
  // The table's mark comes before any write of the flush, and it may move this file's
  // position when this is the data file.
  FDataTable->BeforeFlushWrite();
  // A write of no bytes cuts the file there: everything after it is overwritten.
  const int64_t end =
      NumBytes == 0 ? FFlushUndo.Size : std::min(Position + NumBytes, FFlushUndo.Size);
  if (Position < 0 || Position >= end || SpanKept(FFlushUndo.Kept, Position, end)) {
    Seek(restore, 0);
    return;
  }
  const auto length = static_cast<int32_t>(std::min<int64_t>(end - Position, INT32_MAX));
  FFlushUndo.Scratch.resize(static_cast<size_t>(length));
  uint8_t* old = FFlushUndo.Scratch.data();
  Seek(Position, 0);
  const int32_t read = Read(old, length, true);
  Seek(restore, 0);
  if (read <= 0) return;
  // Bytes the write leaves as they are need no keeping: only the span from the first byte it
  // changes to the last.
  int32_t first = 0;
  int32_t last = read;
  if (NewBytes != nullptr && NumBytes > 0) {
    while (first < read && old[first] == NewBytes[first]) ++first;
    if (first == read) return;
    while (old[last - 1] == NewBytes[last - 1]) --last;
  }
  const int32_t kept = last - first;
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kept));
  std::memcpy(bytes.get(), old + first, static_cast<size_t>(kept));
  // Kept in memory first: a failure to keep them in the rollback file fails the write, and
  // the undo in memory then takes back what came before.
  FFlushUndo.Ranges.push_back({Position + first, std::move(bytes), kept});
  AddKeptSpan(FFlushUndo.Kept, Position + first, Position + last);
  FDataTable->KeepForRollback(FKind, Position + first, FFlushUndo.Ranges.back().Bytes.get(), kept);
}

int64_t TBufferedFile::FlushUndoSize() const { return FFlushUndo.Depth > 0 ? FFlushUndo.Size : -1; }

}  // namespace zeltim
