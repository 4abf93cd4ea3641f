// The journal of the block cache: one change of a table saved buffer by buffer as it goes,
// so that a failure anywhere in it can put the file's cached state back as it was.
#include <algorithm>
#include <cstring>

#include "engine/storage/cache/buffered_file.h"

namespace zeltim {

namespace {

// Images kept between journals: enough for the blocks a record change touches in every
// index of a table, few enough to stay a small, fixed overhead.
constexpr size_t MAX_SPARE_IMAGES = 64;

}  // namespace

void TBufferedFile::OpenJournal() {
  if (FJournal != nullptr) {
    ++FJournal->Depth;
    return;
  }
  std::unique_ptr<TJournal> journal =
      FSpareJournal != nullptr ? std::move(FSpareJournal) : std::make_unique<TJournal>();
  journal->Depth = 1;
  journal->BlocksUsed = IOBlocksUsed();
  SaveHeaderState(THeaderSlot::Journal);
  FJournal = std::move(journal);
}

void TBufferedFile::JournalBuffer(TBuffer* Buffer) {
  if (FJournal == nullptr || FJournal->Buffers.contains(Buffer->Number())) return;
  const bool appended = Buffer->Number() > FJournal->BlocksUsed;
  if (FSpareEntries.empty()) {
    FJournal->Buffers.emplace(Buffer->Number(), TJournal::TEntry{.Buffer = Buffer,
                                                                 .Image = nullptr,
                                                                 .Appended = appended,
                                                                 .WasDirty = Buffer->IsDirty()});
  } else {
    TJournal::TEntries::node_type entry = std::move(FSpareEntries.back());
    FSpareEntries.pop_back();
    entry.key() = Buffer->Number();
    entry.mapped() = TJournal::TEntry{
        .Buffer = Buffer, .Image = nullptr, .Appended = appended, .WasDirty = Buffer->IsDirty()};
    FJournal->Buffers.insert(std::move(entry));
  }
  Buffer->IncUseCount();
  // An appended block is dropped whole by a rollback: nothing of it needs keeping.
  Buffer->FJournalCopyDue = !appended;
}

void TBufferedFile::KeepJournalCopy(TBuffer* Buffer) {
  TJournal::TEntry* entry = nullptr;
  if (FJournal != nullptr) {
    const auto found = FJournal->Buffers.find(Buffer->Number());
    if (found != FJournal->Buffers.end() && found->second.Buffer == Buffer) entry = &found->second;
  }
  if (entry == nullptr || entry->Appended || entry->Image != nullptr) {
    Buffer->FJournalCopyDue = false;
    return;
  }
  std::unique_ptr<TBuffer> image;
  if (FSpareImages.empty()) {
    image = CreateBuffer();
  } else {
    image = std::move(FSpareImages.back());
    FSpareImages.pop_back();
  }
  // Every byte the buffer counts is copied, whatever the image held before.
  image->SetSize(Buffer->Size());
  image->Copy(*Buffer);
  entry->Image = std::move(image);
  Buffer->FJournalCopyDue = false;
}

void TBufferedFile::KeepJournalBytes(TBuffer* Buffer, int32_t Offset, int32_t Length) {
  if (FJournal == nullptr) {
    Buffer->FJournalCopyDue = false;
    return;
  }
  TJournal::TKeptBytes kept{.Buffer = Buffer, .Offset = Offset, .Length = Length, .Bytes = {}};
  std::memcpy(kept.Bytes.data(), Buffer->FData + Offset, static_cast<size_t>(Length));
  FJournal->Kept.push_back(kept);
}

void TBufferedFile::CommitJournal() noexcept { EndJournal(true); }

void TBufferedFile::RollbackJournal() noexcept { EndJournal(false); }

void TBufferedFile::EndJournal(bool Commit) noexcept {
  if (FJournal == nullptr) return;
  // A failure inside a joined scope undoes the whole change all the same: the outer scope
  // sees the failure pass through it.
  if (--FJournal->Depth > 0 && Commit) return;
  if (FJournal->Depth > 0) FJournal->Depth = 0;
  std::unique_ptr<TJournal> journal = std::move(FJournal);
  for (auto& [number, entry] : journal->Buffers) entry.Buffer->FJournalCopyDue = false;
  if (!Commit) {
    RestoreHeaderState(THeaderSlot::Journal);
    for (auto& [number, entry] : journal->Buffers) {
      if (entry.Image != nullptr) entry.Buffer->Copy(*entry.Image);
    }
    for (auto kept = journal->Kept.rbegin(); kept != journal->Kept.rend(); ++kept) {
      std::memcpy(kept->Buffer->FData + kept->Offset, kept->Bytes.data(),
                  static_cast<size_t>(kept->Length));
      kept->Buffer->MarkChanged();
    }
    for (auto& [number, entry] : journal->Buffers) {
      TBuffer* buffer = entry.Buffer;
      if (entry.Appended) {
        if (!buffer->Dropped()) DetachBuffer(buffer);
        continue;
      }
      // Dirty again as it was, or clean again as the file holds it: a flush of the change
      // that was undone may have queued it, or written it and been taken back.
      if (buffer->IsDirty() != entry.WasDirty) buffer->SetIsDirty(entry.WasDirty);
      if (!entry.WasDirty) Unqueue(buffer);
    }
  }
  journal->Kept.clear();
  for (auto& [number, entry] : journal->Buffers) {
    try {
      PutBuffer(entry.Buffer);
    } catch (...) {
      // Queuing a dirty buffer needs memory; one left off the queue is written with the next
      // flush of the whole cache at the latest.
    }
    if (entry.Image != nullptr && FSpareImages.size() < MAX_SPARE_IMAGES) {
      try {
        FSpareImages.push_back(std::move(entry.Image));
      } catch (...) {
        // Without room the image is simply freed.
      }
    }
  }
  // The entries and the journal itself are kept for the next change; what finds no room is
  // simply freed.
  while (!journal->Buffers.empty() && FSpareEntries.size() < MAX_SPARE_IMAGES) {
    TJournal::TEntries::node_type entry = journal->Buffers.extract(journal->Buffers.begin());
    entry.mapped() = {};
    try {
      FSpareEntries.push_back(std::move(entry));
    } catch (...) {
      break;
    }
  }
  journal->Buffers.clear();
  FSpareJournal = std::move(journal);
}

bool TBufferedFile::HeldBeyondJournal(const TBuffer* Buffer) const {
  int32_t journalHolds = 0;
  if (FJournal != nullptr) {
    const auto entry = FJournal->Buffers.find(Buffer->Number());
    if (entry != FJournal->Buffers.end() && entry->second.Buffer == Buffer) journalHolds = 1;
  }
  return Buffer->UseCount() > journalHolds;
}

void TBufferedFile::Unqueue(TBuffer* Buffer) noexcept {
  if (!Buffer->WriteFlag()) return;
  auto queued = std::find(FWriteBuffers.begin(), FWriteBuffers.end(), Buffer);
  if (queued != FWriteBuffers.end()) FWriteBuffers.erase(queued);
  Buffer->SetWriteFlag(false);
}

void TBufferedFile::DetachBuffer(TBuffer* Buffer) noexcept {
  auto queued = std::find(FWriteBuffers.begin(), FWriteBuffers.end(), Buffer);
  if (queued != FWriteBuffers.end()) FWriteBuffers.erase(queued);
  Buffer->SetWriteFlag(false);
  Buffer->SetIsDirty(false);
  if (FBuffers.Find(Buffer->Number()) != Buffer) return;
  Uncache(Buffer);
  Unlink(Buffer);
  Buffer->FDropped = true;
  Buffer->FPrevBuffer = nullptr;
  Buffer->FNextBuffer = nullptr;
  std::unique_ptr<TBuffer> detached = FBuffers.Remove(Buffer);
  try {
    FDroppedBuffers.push_back(std::move(detached));
  } catch (...) {
    // Without room in the list the buffer is leaked rather than freed while held.
    (void)detached.release();
  }
}

}  // namespace zeltim
