// The block cache of a table file: lookups, read-ahead runs on a miss, reuse and growth of
// the buffers, and flushes in runs of consecutive blocks.
#include "engine/storage/cache/buffered_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/cache/read_ahead_window.h"
#include "engine/storage/cache/read_lock_release.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"

namespace zeltim {

namespace {

// Runs a clean-up when the scope ends, on success and on error alike.
template <typename Action>
class TScopeExit {
 public:
  explicit TScopeExit(Action Run) : FRun(Run) {}
  ~TScopeExit() { FRun(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Action FRun;
};

// The two lists a cache keeps its buffers on, the chain by use and the free list, link their
// buffers through the pointer members Prev and Next, from First to Last.
template <TBuffer* TBuffer::*Prev, TBuffer* TBuffer::*Next>
void PushFront(TBuffer* Buffer, TBuffer*& First, TBuffer*& Last) {
  Buffer->*Prev = nullptr;
  Buffer->*Next = First;
  if (First != nullptr) First->*Prev = Buffer;
  First = Buffer;
  if (Last == nullptr) Last = Buffer;
}

template <TBuffer* TBuffer::*Prev, TBuffer* TBuffer::*Next>
void PushBack(TBuffer* Buffer, TBuffer*& First, TBuffer*& Last) {
  Buffer->*Next = nullptr;
  Buffer->*Prev = Last;
  if (Last != nullptr) Last->*Next = Buffer;
  Last = Buffer;
  if (First == nullptr) First = Buffer;
}

template <TBuffer* TBuffer::*Prev, TBuffer* TBuffer::*Next>
void Remove(TBuffer* Buffer, TBuffer*& First, TBuffer*& Last) {
  if (Buffer->*Prev != nullptr) {
    (Buffer->*Prev)->*Next = Buffer->*Next;
  } else {
    First = Buffer->*Next;
  }
  if (Buffer->*Next != nullptr) {
    (Buffer->*Next)->*Prev = Buffer->*Prev;
  } else {
    Last = Buffer->*Prev;
  }
  Buffer->*Prev = nullptr;
  Buffer->*Next = nullptr;
}

}  // namespace

TBufferedFile::TBufferedFile(TBufferedFileOwner* Owner, TBufferedFileKind Kind)
    : FDataTable(Owner), FKind(Kind) {}

// The engine file's destructor closes the file.
TBufferedFile::~TBufferedFile() { DestroyAllBuffers(); }

std::string TBufferedFile::TableName() const { return FDataTable->ProperTableName(); }

std::string TBufferedFile::ProperDataDirectoryName() const {
  return FDataTable->ProperDataDirectoryName();
}

std::string TBufferedFile::ProperFileName() const { return TableName(); }

uint8_t TBufferedFile::MRUBuffers() { return MRUBuffersOf(FKind); }

uint8_t TBufferedFile::BufferExpand() { return BufferExpandOf(FKind); }

void TBufferedFile::RaiseCacheError(uint16_t Code) const {
  RaiseEngineError(Code, {.DatabaseName = ProperDataDirectoryName(), .TableName = TableName()});
}

void TBufferedFile::RaiseBufferError() { RaiseCacheError(BufferErrorCodeOf(FKind)); }

void TBufferedFile::CheckFileLimits() {
  const TDataEngine* engine = GetDataEngine();
  bool fits = FileSize() <= engine->MaximumFileSize();
  if (FKind == TBufferedFileKind::Data) fits = fits && IOBlocksUsed() < engine->MaximumNumRecords();
  if (!fits) RaiseCacheError(ZELTIM_TABLEFULL);
}

int32_t TBufferedFile::GetMaxBufferCount() { return MaxBufferCountOf(FKind, BufferSize()); }

int32_t TBufferedFile::GetMaxReadAheadBuffers() {
  return FKind == TBufferedFileKind::Data ? std::max(1, FBufferCapacity / 4) : 1;
}

int32_t TBufferedFile::GetReadAheadCount(TBufferCursor* DataCursor, int32_t Count,
                                         uint8_t Direction) {
  if (DataCursor == nullptr) return 1;
  switch (FKind) {
    case TBufferedFileKind::Data:
      return DataCursor->CountReadAheadRecords(Count, Direction);
    case TBufferedFileKind::Blob:
      return DataCursor->ClampReadAheadBlocks(Count);
    case TBufferedFileKind::Index:
      break;
  }
  return 1;
}

// ---- The two structures ----

TBuffer* TBufferedFile::FindBuffer(int32_t Number) const { return FBuffers.Find(Number); }

void TBufferedFile::LinkFirst(TBuffer* Buffer) {
  Buffer->FUseTick = ++FUseTicks;
  PushFront<&TBuffer::FPrevBuffer, &TBuffer::FNextBuffer>(Buffer, FFirstBuffer, FLastBuffer);
}

void TBufferedFile::Unlink(TBuffer* Buffer) {
  Remove<&TBuffer::FPrevBuffer, &TBuffer::FNextBuffer>(Buffer, FFirstBuffer, FLastBuffer);
}

void TBufferedFile::MoveToFront(TBuffer* Buffer) {
  if (Buffer == FFirstBuffer) return;
  Unlink(Buffer);
  LinkFirst(Buffer);
}

void TBufferedFile::ReusableChanged(TBuffer* Buffer) noexcept {
  if (Buffer->FOnFreeList) {
    Remove<&TBuffer::FPrevFree, &TBuffer::FNextFree>(Buffer, FFirstFree, FLastFree);
    --FFreeCount;
  } else {
    if (FLastFree != nullptr && Buffer->FUseTick < FLastFree->FUseTick) {
      PushBack<&TBuffer::FPrevFree, &TBuffer::FNextFree>(Buffer, FFirstFree, FLastFree);
    } else {
      PushFront<&TBuffer::FPrevFree, &TBuffer::FNextFree>(Buffer, FFirstFree, FLastFree);
    }
    ++FFreeCount;
  }
  Buffer->FOnFreeList = !Buffer->FOnFreeList;
}

int32_t TBufferedFile::RunBlocksKept(int32_t FirstBlock, int32_t Count) const {
  // A cached block of the run is refreshed in its turn, or taken in anew when an earlier block
  // took its buffer: the run then keeps no simple count.
  if (FBuffers.NextAbove(FirstBlock - 1, Count + 1) != 0) return INT32_MAX;
  const size_t size = FBuffers.Size();
  const auto capacity = static_cast<size_t>(std::max(FBufferCapacity, 0));
  const size_t room = capacity > size ? capacity - size : 0;
  // Whether a full cache reuses a buffer; the answer holds for the whole run, which neither
  // queues nor writes a buffer. (A shared cache that grows instead may reuse again once it
  // has grown; it keeps every block, as if it never reused.)
  const bool reuses =
      Exclusive() ? !FBufferAll
                  : std::max(size, capacity) >
                        FWriteBuffers.size() + static_cast<size_t>(std::max(FReadAheadBuffers, 0));
  // With none to give, an exclusive cache writes its changed buffers first and then has as
  // many as that made clean, which is not known here.
  const size_t kept = room + FFreeCount;
  if (!reuses || kept == 0 || kept >= static_cast<size_t>(Count)) return INT32_MAX;
  return static_cast<int32_t>(kept);
}

void TBufferedFile::Uncache(TBuffer* Buffer) noexcept {
  if (Buffer->FOnFreeList) ReusableChanged(Buffer);
  Buffer->FCached = false;
}

bool TBufferedFile::MayFlushForRoom() const {
  // Inside a transaction nothing may reach the file before commit, or a rollback would find
  // part of the transaction on disk; the cache grows instead.
  return !FDataTable->InTransaction();
}

// ---- Getting and releasing ----

bool TBufferedFile::GetBuffer(TBufferCursor* DataCursor, uint8_t DefinitionPos, int32_t BufferNum,
                              bool ReadAhead, uint8_t Direction, TBuffer*& BufferToGet) {
  BufferToGet = nullptr;
  int32_t used = IOBlocksUsed();
  // Block numbers come from headers, free lists and pages, none of them trusted: a number
  // outside the file is a corrupt cache, never a read past the end.
  if (BufferNum < 1 || BufferNum > used + 1 || IOBlockSize() < 1) RaiseBufferError();

  if (BufferNum == used + 1) {
    if (FBuffers.Highest() >= BufferNum) RaiseBufferError();
    CheckFileLimits();
    BufferToGet = ObtainBuffer(BufferNum, DefinitionPos);
    BufferToGet->IncUseCount();
    ++FCacheHits;
    IncNextEndingNumber();
    JournalBuffer(BufferToGet);
    return true;
  }

  TBuffer* candidate = FFirstBuffer;
  for (uint8_t tried = 0; candidate != nullptr && tried < MRUBuffers();
       ++tried, candidate = candidate->NextBuffer()) {
    if (candidate->Number() == BufferNum) {
      BufferToGet = candidate;
      break;
    }
  }
  if (BufferToGet == nullptr) BufferToGet = FindBuffer(BufferNum);

  if (BufferToGet != nullptr) {
    MoveToFront(BufferToGet);
    ++FCacheHits;
  } else {
    // A miss reads the file, so the table read lock must be held first; taking it newly runs
    // the table's change detection. Under strict change detection the caller holds it for its
    // whole operation; a read made outside any operation's lock takes it for this read alone,
    // so that no block is read while another process writes it.
    std::optional<TReadLockRelease> lockedForRead;
    const bool strict = FDataTable->StrictChangeDetection();
    if (DataCursor != nullptr && !FDataTable->Exclusive() && !FDataTable->MarkedReadOnly() &&
        (!strict || !FDataTable->HoldsReadLock())) {
      if (strict) lockedForRead.emplace(*DataCursor);
      if (DataCursor->TakeReadLock()) return false;
      used = IOBlocksUsed();
      if (BufferNum > used) RaiseBufferError();
    }

    int32_t count = 1;
    TReadAheadWindow* window = nullptr;
    int32_t asked = FReadAheadBuffers;
    if (ReadAhead && (Direction == READ_AHEAD_FORWARD || Direction == READ_AHEAD_BACKWARD)) {
      // The data file asks each cursor for runs that fit its walk so far; the other files
      // ask for their whole limit.
      if (DataCursor != nullptr && FKind == TBufferedFileKind::Data) {
        window = DataCursor->RecordReadAheadWindow();
      }
      if (window != nullptr) asked = window->Ask(BufferNum, Direction, FReadAheadBuffers);
      count = std::max(1, GetReadAheadCount(DataCursor, asked, Direction));
      if (Direction == READ_AHEAD_FORWARD) {
        // The run stops before the next cached block, unless no cached block lies below
        // this one: then only the end of the file bounds it.
        if (FBuffers.AnyBelow(BufferNum)) {
          const int32_t next = FBuffers.NextAbove(BufferNum, count);
          if (next != 0) count = next - BufferNum;
        }
        count = std::min(count, used + 1 - BufferNum);
      } else {
        count = std::min(count, BufferNum);
      }
    }
    // The run must fit the staging area a miss keeps: a longer one would take fresh memory
    // at every miss, and the system's copy into it would fault in each of its pages. A scan
    // reads on in runs of that size; a block larger than the area is read alone.
    count = std::max(1, std::min(count, static_cast<int32_t>(MAX_KEPT_RUN_BYTES /
                                                             static_cast<size_t>(IOBlockSize()))));
    if (window != nullptr) window->Ran(BufferNum, Direction, asked, count);
    ReadBlocks(DefinitionPos, BufferNum, BufferToGet, Direction, count);
  }

  if (BufferToGet == nullptr || BufferToGet->Number() != BufferNum) RaiseBufferError();
  BufferToGet->IncUseCount();
  JournalBuffer(BufferToGet);
  return true;
}

void TBufferedFile::ReadBlocks(uint8_t DefinitionPos, int32_t BufferNum, TBuffer*& BufferToGet,
                               uint8_t Direction, int32_t Count) {
  ++FCacheMisses;
  const int32_t blockSize = IOBlockSize();
  // A backward run ends at the requested block, any other starts there.
  const int32_t firstBlock = Direction == READ_AHEAD_BACKWARD ? BufferNum - Count + 1 : BufferNum;
  TScopeExit endRead([this] {
    FReadSize = 0;
    FReadFilePos = 0;
    // A small staging area stays for the next miss; a large one goes with its read.
    if (FRunCapacity > MAX_KEPT_RUN_BYTES) {
      FRunBuffer.reset();
      FRunCapacity = 0;
    }
  });
  FReadSize = Count * blockSize;
  FReadFilePos = HeaderSize() + int64_t{firstBlock - 1} * blockSize;
  // The read fills the bytes the blocks are taken from, so the area is not cleared first.
  if (static_cast<size_t>(FReadSize) > FRunCapacity) {
    FRunBuffer.reset();
    FRunCapacity = 0;
    FRunBuffer.reset(new uint8_t[static_cast<size_t>(FReadSize)]);
    FRunCapacity = static_cast<size_t>(FReadSize);
  }

  // A file may be shorter than its header says only when this process appended blocks that
  // are not written yet, which only an exclusive file or a transaction allows.
  const bool shortReadAllowed =
      (Exclusive() || FDataTable->InTransaction()) && FDataTable->WrittenTo();
  int32_t bytesRead = 0;
  {
    TFileSectionGuard section(*this);
    Seek(FReadFilePos, 0);
    bytesRead = Read(FRunBuffer.get(), FReadSize, shortReadAllowed);
  }
  bytesRead = std::max(0, bytesRead);
  ++FReads;
  FTotalReads += bytesRead;

  // The bytes read begin with the run's first block, whichever way the run goes; a partial
  // block at the end is ignored. The requested block is handled last, so that it ends first
  // in the chain and in BufferToGet.
  const int32_t blocksRead = bytesRead / blockSize;
  // The requested block was looked for before the read; the others may be cached already.
  auto place = [&](int32_t Number) {
    uint8_t* image = FRunBuffer.get() + static_cast<size_t>(Number - firstBlock) * blockSize;
    if (TBuffer* cached = Number == BufferNum ? nullptr : FindBuffer(Number)) {
      cached->Read(image);
    } else {
      TBuffer* obtained = ObtainBuffer(Number, DefinitionPos);
      obtained->Read(image);
      BufferToGet = obtained;
    }
  };
  // A run longer than the buffers the cache can give it would reuse the buffers of its first
  // blocks for its last ones: those first blocks are not taken in at all, which leaves the
  // cache (its blocks, their order by use, its free buffers) as taking in every one would.
  const int32_t placed = std::min(blocksRead, RunBlocksKept(firstBlock, blocksRead));
  if (Direction == READ_AHEAD_BACKWARD) {
    for (int32_t number = firstBlock + blocksRead - placed; number < firstBlock + blocksRead;
         ++number) {
      place(number);
    }
  } else {
    for (int32_t number = firstBlock + placed - 1; number >= firstBlock; --number) place(number);
  }
}

TBuffer* TBufferedFile::AddNewBuffer(int32_t Number, uint8_t DefinitionPos) {
  std::unique_ptr<TBuffer> created = CreateBuffer();
  created->Initialize(DefinitionPos);
  created->SetNumber(Number);
  TBuffer* buffer = created.get();
  if (!FBuffers.Add(std::move(created))) RaiseBufferError();
  LinkFirst(buffer);
  buffer->FCached = true;
  buffer->NoteReusable();
  return buffer;
}

TBuffer* TBufferedFile::ObtainBuffer(int32_t Number, uint8_t DefinitionPos) {
  if (static_cast<int64_t>(FBuffers.Size()) < FBufferCapacity) {
    return AddNewBuffer(Number, DefinitionPos);
  }

  TBuffer* reused = nullptr;
  if (Exclusive()) {
    if (!FBufferAll) {
      reused = FindReusableBuffer();
      if (reused == nullptr && MayFlushForRoom() && FlushBuffers()) reused = FindReusableBuffer();
    }
  } else if (FBuffers.Size() > FWriteBuffers.size() + static_cast<size_t>(FReadAheadBuffers)) {
    // A shared file never writes to make room, and keeps room for its queued buffers and
    // a read-ahead run.
    reused = FindReusableBuffer();
  }

  if (reused == nullptr) {
    FBufferCapacity += BufferExpand();
    return AddNewBuffer(Number, DefinitionPos);
  }

  // The buffer moves to the new number and keeps its memory; it counts as the most recent on
  // both lists, as a new one would.
  if (!FBuffers.Renumber(reused, Number)) RaiseBufferError();
  Unlink(reused);
  reused->Initialize(DefinitionPos);
  reused->SetNumber(Number);
  LinkFirst(reused);
  if (reused->FOnFreeList) {
    ReusableChanged(reused);
    ReusableChanged(reused);
  }
  return reused;
}

void TBufferedFile::PutBuffer(TBuffer* BufferToRelease) {
  if (BufferToRelease == nullptr) return;
  BufferToRelease->DecUseCount();
  if (BufferToRelease->Dropped()) {
    if (BufferToRelease->UseCount() == 0) {
      auto held = std::find_if(FDroppedBuffers.begin(), FDroppedBuffers.end(),
                               [&](const std::unique_ptr<TBuffer>& Dropped) {
                                 return Dropped.get() == BufferToRelease;
                               });
      if (held != FDroppedBuffers.end()) FDroppedBuffers.erase(held);
    }
    return;
  }
  if (BufferToRelease->IsDirty() && !BufferToRelease->WriteFlag()) {
    BufferToRelease->SetWriteFlag(true);
    FWriteBuffers.push_back(BufferToRelease);
  }
}

// ---- Writing and dropping ----

bool TBufferedFile::FlushBuffers() {
  if (Exclusive()) {
    FWriteBuffers.clear();
    for (TBuffer* buffer : FBuffers.InOrder()) {
      if (buffer->WriteFlag() && buffer->UseCount() == 0) FWriteBuffers.push_back(buffer);
    }
  }
  if (FWriteBuffers.empty()) return false;
  OrderWrites(FWriteBuffers);

  const int32_t blockSize = IOBlockSize();
  const int64_t headerSize = HeaderSize();
  const size_t maxRun =
      std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(INT32_MAX / blockSize),
                                           MAX_FLUSH_WRITE_BYTES / static_cast<size_t>(blockSize)));
  // Entries written so far. On an error the rest stay queued (still dirty and flagged), so a
  // later flush writes them; nothing is lost to a failed write.
  size_t written = 0;
  TScopeExit endFlush([this, &written] {
    FWriteBuffers.erase(FWriteBuffers.begin(),
                        FWriteBuffers.begin() + static_cast<std::ptrdiff_t>(written));
    SetWriteBufferSize(0);
  });

  const size_t queued = FWriteBuffers.size();
  // The header follows the blocks it counts: kept with the first of them.
  if (FFlushUndo.Depth > 0) KeepForFlushUndo(0, HeaderImageSize());
  // The runs go in batches of up to MAX_FLUSH_WRITE_BYTES, all of a batch made up in the
  // staging area before the first is written: a flush undo then keeps what every run of the
  // batch changes, and the rollback file takes it in one write rather than one per run.
  struct TRun {
    size_t Start;
    size_t End;
    size_t At;  // in the staging area
  };
  std::vector<TRun> batch;
  while (written < queued) {
    batch.clear();
    size_t batchBytes = 0;
    for (size_t start = written; start < queued;) {
      const size_t end = WriteRunEnd(start, maxRun);
      const size_t bytes = (end - start) * static_cast<size_t>(blockSize);
      if (!batch.empty() && batchBytes + bytes > MAX_FLUSH_WRITE_BYTES) break;
      batch.push_back({start, end, batchBytes});
      batchBytes += bytes;
      start = end;
    }
    const size_t batchEnd = batch.back().End;
    for (size_t k = written; k < batchEnd; ++k) {
      if (HeldBeyondJournal(FWriteBuffers[k])) RaiseBufferError();
    }
    // The file's staging area serves every batch of this flush, so a large flush makes one
    // area of MAX_FLUSH_WRITE_BYTES instead of one as large as itself. It is cleared first: a
    // kind's image may leave part of its block alone. (It belongs to the file, not to the
    // thread: a flush can run while the process exits, after the thread's own objects are
    // gone.)
    if (FWriteBuffer.size() < batchBytes) SetWriteBufferSize(static_cast<int32_t>(batchBytes));
    uint8_t* staging = FWriteBuffer.data();
    std::memset(staging, 0, batchBytes);
    try {
      for (const TRun& run : batch) {
        for (size_t k = run.Start; k < run.End; ++k) {
          TBuffer* buffer = FWriteBuffers[k];
          buffer->Write(staging + run.At + (k - run.Start) * static_cast<size_t>(blockSize));
          // A read in progress holds an older image of this block; its Read must keep ours.
          int64_t position = headerSize + int64_t{buffer->Number() - 1} * blockSize;
          if (position >= FReadFilePos && position < FReadFilePos + FReadSize) {
            buffer->SetReadFlag(true);
          }
        }
      }
      TFileSectionGuard section(*this);
      if (FFlushUndo.Depth > 0) {
        for (const TRun& run : batch) {
          KeepChangedBytes(headerSize + int64_t{FWriteBuffers[run.Start]->Number() - 1} * blockSize,
                           static_cast<int32_t>(run.End - run.Start) * blockSize,
                           staging + run.At);
        }
      }
      FFlushUndo.KeptAhead = true;
      TScopeExit keptAhead([this] { FFlushUndo.KeptAhead = false; });
      for (const TRun& run : batch) {
        Seek(headerSize + int64_t{FWriteBuffers[run.Start]->Number() - 1} * blockSize, 0);
        Write(staging + run.At, static_cast<int32_t>(run.End - run.Start) * blockSize);
        if (FFlushUndo.Depth > 0) {
          for (size_t k = run.Start; k < run.End; ++k) {
            FFlushUndo.Written.push_back(FWriteBuffers[k]->Number());
          }
        }
        FDataTable->SetWrittenTo(true);
        ++FWrites;
        written = run.End;
      }
    } catch (...) {
      // Every buffer of the batch not yet written is made up but unwritten: queued again.
      for (size_t k = written; k < batchEnd; ++k) {
        FWriteBuffers[k]->SetIsDirty(true);
        FWriteBuffers[k]->SetWriteFlag(true);
      }
      throw;
    }
  }
  return true;
}

size_t TBufferedFile::WriteRunEnd(size_t Start, size_t MaxRun) const {
  size_t end = Start + 1;
  while (end < FWriteBuffers.size() && end - Start < MaxRun &&
         FWriteBuffers[end]->Number() == FWriteBuffers[end - 1]->Number() + 1) {
    ++end;
  }
  return end;
}

void TBufferedFile::FreeBuffers() {
  for (std::unique_ptr<TBuffer>& buffer : FBuffers.TakeAll()) {
    Uncache(buffer.get());
    if (buffer->UseCount() > 0) {
      buffer->FDropped = true;
      buffer->FPrevBuffer = nullptr;
      buffer->FNextBuffer = nullptr;
      FDroppedBuffers.push_back(std::move(buffer));
    }
  }
  FFirstBuffer = nullptr;
  FLastBuffer = nullptr;
  FFirstFree = nullptr;
  FLastFree = nullptr;
  FFreeCount = 0;
  FWriteBuffers.clear();
}

void TBufferedFile::DestroyAllBuffers() {
  // The journal's buffers go with the rest; nothing is left to put back.
  FJournal.reset();
  FSpareJournal.reset();
  FSpareEntries.clear();
  FSpareImages.clear();
  FWriteBuffers.clear();
  FFirstBuffer = nullptr;
  FLastBuffer = nullptr;
  FFirstFree = nullptr;
  FLastFree = nullptr;
  FFreeCount = 0;
  for (std::unique_ptr<TBuffer>& buffer : FBuffers.TakeAll()) buffer->FCached = false;
  FDroppedBuffers.clear();
}

size_t TBufferedFile::FreeReusableBuffers(size_t Count) {
  size_t freed = 0;
  while (freed < Count && FLastFree != nullptr) {
    TBuffer* buffer = FLastFree;
    Uncache(buffer);
    Unlink(buffer);
    FBuffers.Remove(buffer);
    ++freed;
  }
  return freed;
}

void TBufferedFile::AdjustBuffers() {
  const int32_t limit = GetMaxBufferCount();
  if (limit < BufferCount()) {
    FreeReusableBuffers(static_cast<size_t>(BufferCount() - limit));
    // Still above the limit: every buffer left is dirty or held.
    if (limit < BufferCount() && Exclusive() && MayFlushForRoom() && FlushBuffers()) {
      FreeReusableBuffers(static_cast<size_t>(BufferCount() - limit));
    }
  }
  FBufferCapacity = std::max(BufferCount(), GetMaxBufferCount());
}

void TBufferedFile::InitializeBuffers() {
  FCacheHits = 0;
  FCacheMisses = 0;
  FReads = 0;
  FWrites = 0;
  FBufferCapacity = GetMaxBufferCount();
  FReadAheadBuffers = GetMaxReadAheadBuffers();
}

// ---- The file ----

void TBufferedFile::OpenFile() {
  if (!IsOpen()) TEngineFile::OpenFile();
}

void TBufferedFile::CloseFile() {
  if (IsOpen()) FreeBuffers();
  TEngineFile::CloseFile();
}

void TBufferedFile::CreateFile() { TEngineFile::CreateFile(); }

void TBufferedFile::ClearHeader() {
  {
    TFileSectionGuard section(*this);
    Seek(HeaderSize(), 0);
    Write(FWriteBuffer.data(), 0);
    if (FDataTable->ForceBufferFlush()) Flush();
  }
  FDataTable->SetWrittenTo(true);
}

void TBufferedFile::SetReadBufferSize(int32_t Size) {
  if (Size <= 0) {
    std::vector<uint8_t>().swap(FReadBuffer);
  } else {
    FReadBuffer.resize(static_cast<size_t>(Size));
  }
}

void TBufferedFile::SetWriteBufferSize(int32_t Size) {
  if (Size <= 0) {
    std::vector<uint8_t>().swap(FWriteBuffer);
  } else {
    FWriteBuffer.resize(static_cast<size_t>(Size));
  }
}

}  // namespace zeltim
