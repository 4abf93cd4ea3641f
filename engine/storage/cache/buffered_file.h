// TBufferedFile, the block cache of one table file: a file of fixed-size blocks after a
// header, whose blocks are read into TBuffer objects, kept in a most-recently-used order,
// read ahead in runs and written back in runs of consecutive blocks. The data, index and
// BLOB files derive from it and supply their header and buffer kind.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/cache/buffer.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/cache/buffered_file_kind.h"
#include "engine/storage/cache/cached_blocks.h"
#include "engine/storage/files/engine_file.h"

namespace zeltim {

class TBufferedFileOwner;

// The two saved copies of a file's header: the one an open journal puts back, and the one an
// open flush undo puts back (with whether the definitions were still to be written).
enum class THeaderSlot : uint8_t { Journal, Flush };
inline constexpr size_t HEADER_SLOT_COUNT = 2;
constexpr size_t HeaderSlotIndex(THeaderSlot Slot) { return static_cast<size_t>(Slot); }

// Blocks are numbered from 1; block N lies at HeaderSize + (N - 1) * IOBlockSize. Number 0
// names no block. IOBlocksUsed is the count the header gives, so the block after it is the
// next one to append.
//
// Every cached buffer is both in the list by number (TCachedBlocks: ordered, and found by
// number in constant time however large a transaction lets the cache grow) and in the chain
// ordered by use (first = most recent). The buffers that are clean and not held are also on a
// free list, roughly in the order of their last use, so that a miss finds the buffer to reuse at
// once however many changed buffers a large change keeps. FBufferCapacity is the cache's limit;
// a full cache reuses the least recently used buffer on the free list, flushes first when the
// file is exclusive, or grows by BufferExpand.
//
// The cache takes no lock of its own: its callers serialise on the table. Each seek and the
// read or write after it run inside the shared file object's section.
class TBufferedFile : public TEngineFile {
 public:
  TBufferedFile(TBufferedFileOwner* Owner, TBufferedFileKind Kind);
  ~TBufferedFile() override;

  TBufferedFileOwner* DataTable() const { return FDataTable; }
  TBufferedFileKind Kind() const { return FKind; }
  std::string TableName() const;
  std::string ProperDataDirectoryName() const;
  // Errors of the file name the table.
  std::string ProperFileName() const override;

  // The file's layout, from its header.
  virtual int32_t IOBlockSize() = 0;
  virtual int32_t BufferSize() = 0;
  virtual int64_t HeaderSize() = 0;
  // The bytes WriteHeader writes from the file's start; 0 when it writes none.
  virtual int32_t HeaderImageSize() { return 0; }
  virtual int32_t IOBlocksUsed() = 0;
  // The header's update stamp as last read or written.
  virtual int32_t LastUpdateStamp() = 0;
  int64_t FileSize() { return HeaderSize() + int64_t{IOBlocksUsed()} * IOBlockSize(); }

  // The kind's cache figures.
  virtual uint8_t MRUBuffers();
  virtual uint8_t BufferExpand();

  // The buffer of block BufferNum, held once more. ReadAhead with Direction 1 (forward) or
  // 2 (backward) lets a miss read a run of neighbouring blocks in one read. False, with
  // BufferToGet nullptr, when a miss found the table changed by another process: the table
  // has then dropped its buffers and the caller starts its whole operation over. Buffers it
  // held before keep their memory; releasing them with PutBuffer frees them. DataCursor may
  // be nullptr for the table's own requests (no change detection, no read-ahead count).
  bool GetBuffer(TBufferCursor* DataCursor, uint8_t DefinitionPos, int32_t BufferNum,
                 bool ReadAhead, uint8_t Direction, TBuffer*& BufferToGet);
  // Releases a buffer got from GetBuffer; a dirty one is queued for writing. nullptr is
  // ignored, and a buffer dropped while held is only freed.
  void PutBuffer(TBuffer* BufferToRelease);
  // Writes the queued dirty buffers, consecutive blocks in one write each (of at most
  // MAX_FLUSH_WRITE_BYTES); true when anything was written. Neither the header nor the
  // operating system's buffers are flushed: the table does both in its own order.
  bool FlushBuffers();
  // A flush writes a run of consecutive blocks in pieces of at most this many bytes (one block
  // when a block is larger), so that the area it stages them in stays small and is used again.
  static constexpr size_t MAX_FLUSH_WRITE_BYTES = 256 * 1024;
  // A miss reads a run of at most this many bytes (one block when a block is larger), into a
  // staging area the file keeps for the next miss.
  static constexpr size_t MAX_KEPT_RUN_BYTES = 256 * 1024;
  // Drops every buffer, dirty ones included; their changes are lost. Buffers still held
  // are only detached (see Dropped) until their holders release them.
  void FreeBuffers();
  // Shrinks or widens the cache to the current limit.
  void AdjustBuffers();
  // Resets the statistics (TotalReads stays) and sets the limits.
  virtual void InitializeBuffers();

  void OpenFile() override;
  // Drops every buffer unwritten, then closes.
  void CloseFile() override;
  void CreateFile() override;
  // Cuts the file back to its header.
  virtual void ClearHeader();

  // The staging areas of a read in progress and of a flush run; 0 releases them.
  void SetReadBufferSize(int32_t Size);
  void SetWriteBufferSize(int32_t Size);
  int32_t ReadBufferSize() const { return static_cast<int32_t>(FReadBuffer.size()); }
  int32_t WriteBufferSize() const { return static_cast<int32_t>(FWriteBuffer.size()); }
  uint8_t* ReadBuffer() { return FReadBuffer.data(); }
  uint8_t* WriteBuffer() { return FWriteBuffer.data(); }

  // Statistics.
  int32_t CacheHits() const { return FCacheHits; }
  int32_t CacheMisses() const { return FCacheMisses; }
  int32_t Reads() const { return FReads; }
  int64_t TotalReads() const { return FTotalReads; }
  int32_t Writes() const { return FWrites; }

  int32_t ReadAheadBuffers() const { return FReadAheadBuffers; }
  // An exclusive file that never flushes to make room: its cache grows instead.
  bool BufferAll() const { return FBufferAll; }
  void SetBufferAll(bool Value) { FBufferAll = Value; }
  // The cache limit, the buffers cached and the buffers queued for writing.
  int32_t BufferCapacity() const { return FBufferCapacity; }
  int32_t BufferCount() const { return static_cast<int32_t>(FBuffers.Size()); }
  int32_t WriteBufferCount() const { return static_cast<int32_t>(FWriteBuffers.size()); }
  // Ends of the most-recently-used chain.
  TBuffer* FirstBuffer() const { return FFirstBuffer; }
  TBuffer* LastBuffer() const { return FLastBuffer; }

  // ---- All-or-nothing changes (buffer_journal.cpp) ----
  // While a journal is open, every buffer handed out is held until the journal ends, so the
  // cache can neither write nor reuse it meanwhile, and saved as it was when first handed out:
  // copied whole when something of it first changes (see TBuffer::BeforeChange), or only the
  // bytes of each small write before that (TBuffer::BytesToChange); a buffer only read is
  // never copied. The header is saved when the journal opens. RollbackJournal puts every saved
  // buffer (contents and dirty mark) and the header back and drops the blocks appended
  // meanwhile (held, so never written); CommitJournal keeps the changes. Opening an open
  // journal joins it: only the outermost end counts. Neither end raises.
  void OpenJournal();
  void CommitJournal() noexcept;
  void RollbackJournal() noexcept;
  bool JournalOpen() const { return FJournal != nullptr; }

  // ---- Undoing a flush (buffered_file_undo.cpp) ----
  // While a flush undo is open, each write to the file first keeps the bytes it overwrites of
  // those the file held when the undo opened, and each run the cache writes is noted.
  // RollbackFlushUndo writes the kept bytes back, cuts the file to the length it had, puts the
  // header (and whether the definitions were still to be written) back as the undo found it,
  // and marks every buffer written meanwhile dirty and queued again: disk and cache are as
  // before the flush, so a later flush writes it all once more. Opening an open undo joins it;
  // only the outermost commit ends it, and a rollback at any depth undoes everything. A
  // buffer held by the open journal alone may be written: the flush of a change runs inside
  // the change's journal.
  void OpenFlushUndo();
  void CommitFlushUndo() noexcept;
  // False when a write back failed: the file then holds part of the flush.
  bool RollbackFlushUndo() noexcept;
  bool FlushUndoOpen() const { return FFlushUndo.Depth > 0; }
  // Whether the open undo was joined: the outermost commit is still to come.
  bool FlushUndoJoined() const { return FFlushUndo.Depth > 1; }
  // The file's length when the open undo opened; -1 while none is open.
  int64_t FlushUndoSize() const;
  // Keeps, while a flush undo is open, the Length bytes from Position that a write of this
  // flush is about to overwrite, ahead of that write: bytes kept once are not read again.
  void KeepForFlushUndo(int64_t Position, int32_t Length);
  // Has the disk hold room up to the end of the highest block the next flush writes, before
  // the first block is written: a full disk fails here with 9218, before anything of the
  // file changed. The file does not grow here: a flush cut short by a kill must not leave it
  // longer than what was written, or a repair would count zeros as records.
  void ReserveSpace();
  // A write that an open flush undo can take back.
  void Write(const void* Buffer, int32_t NumBytes) override;

  // The header, specified with each kind of file.
  virtual void ReadHeader() = 0;
  virtual bool WriteHeader(bool ForceHeader) = 0;
  virtual void UpdateHeaderStamp() = 0;
  virtual void CheckHeader() = 0;
  virtual bool RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) = 0;
  virtual bool CheckForChanges() = 0;

 protected:
  // The header as a journal (or a flush undo) found it when it opened, kept by the kind (one of
  // each is open at a time) and put back when it rolls back: copied into storage of its own,
  // since every record change opens a journal and every flush an undo.
  virtual void SaveHeaderState(THeaderSlot /*Slot*/) {}
  virtual void RestoreHeaderState(THeaderSlot /*Slot*/) {}
  // A new, zero-filled buffer of the file's kind.
  virtual std::unique_ptr<TBuffer> CreateBuffer() = 0;
  // Puts the queued buffers in the order a flush writes them; by default as they were queued.
  // A kind whose blocks depend on each other writes the ones others are checked against first.
  virtual void OrderWrites(std::vector<TBuffer*>& /*Queue*/) const {}
  // Raises the kind's corrupt-buffers error for the table.
  [[noreturn]] virtual void RaiseBufferError();
  // Raises 9479 when the file may not take another block.
  virtual void CheckFileLimits();
  // Counts a new block into the header (and marks the header dirty).
  virtual void IncNextEndingNumber() = 0;
  virtual int32_t GetMaxBufferCount();
  virtual int32_t GetMaxReadAheadBuffers();
  // Blocks a miss reads for DataCursor in Direction, when the cache asks for at most Count.
  virtual int32_t GetReadAheadCount(TBufferCursor* DataCursor, int32_t Count, uint8_t Direction);

  // Raises Code naming the table and its directory.
  [[noreturn]] void RaiseCacheError(uint16_t Code) const;

 private:
  friend class TBuffer;

  // The buffer with Number; nullptr when there is none.
  TBuffer* FindBuffer(int32_t Number) const;
  void LinkFirst(TBuffer* Buffer);
  void Unlink(TBuffer* Buffer);
  void MoveToFront(TBuffer* Buffer);
  // The least recently used buffer that is clean and not held; nullptr when none is.
  TBuffer* FindReusableBuffer() const { return FLastFree; }
  // Puts Buffer on the free list or takes it off, as its state now says. A buffer joins at the
  // most recent end, unless it was used before every buffer on the list (a changed block that a
  // flush made clean long after its last use): it then joins at the least recent end.
  void ReusableChanged(TBuffer* Buffer) noexcept;
  // How many blocks of a run of Count from FirstBlock the cache can take in before it would
  // reuse the buffer of one it took in earlier in the same run; INT32_MAX when it would never,
  // or when that cannot be told beforehand (blocks of the run cached already, a cache that
  // writes or grows to make room).
  int32_t RunBlocksKept(int32_t FirstBlock, int32_t Count) const;
  // Marks Buffer as out of the cache, off the free list.
  void Uncache(TBuffer* Buffer) noexcept;
  // Whether the cache may write its queued buffers to make room: only an exclusive file
  // outside a transaction.
  bool MayFlushForRoom() const;

  // Reads the run of Count blocks that holds BufferNum and caches each block of it that came.
  void ReadBlocks(uint8_t DefinitionPos, int32_t BufferNum, TBuffer*& BufferToGet,
                  uint8_t Direction, int32_t Count);
  // A buffer for block Number, in the map and first in the chain.
  TBuffer* ObtainBuffer(int32_t Number, uint8_t DefinitionPos);
  TBuffer* AddNewBuffer(int32_t Number, uint8_t DefinitionPos);
  // Frees up to Count of the least recently used buffers that are clean and not held; the
  // number freed.
  size_t FreeReusableBuffers(size_t Count);
  void DestroyAllBuffers();
  // Holds a buffer handed out while the journal is open, its copy due.
  void JournalBuffer(TBuffer* Buffer);
  // Copies a buffer the open journal holds before it first changes; raises before anything
  // changed when the copy finds no memory.
  void KeepJournalCopy(TBuffer* Buffer);
  // Keeps the Length bytes at Offset of a buffer the open journal holds without a copy.
  void KeepJournalBytes(TBuffer* Buffer, int32_t Offset, int32_t Length);
  void EndJournal(bool Commit) noexcept;
  // Takes a held buffer out of the cache unwritten; its holders may only release it.
  void DetachBuffer(TBuffer* Buffer) noexcept;
  // Whether anyone but the open journal holds the buffer.
  bool HeldBeyondJournal(const TBuffer* Buffer) const;
  // Takes a clean buffer off the write queue.
  void Unqueue(TBuffer* Buffer) noexcept;
  // Keeps the bytes a write of NumBytes at Position would overwrite, unless kept already; with
  // the NewBytes the write puts there, only those it changes.
  void KeepOverwrittenBytes(int64_t Position, int32_t NumBytes, const uint8_t* NewBytes = nullptr);
  // KeepOverwrittenBytes ahead of a write of Length bytes NewBytes at Position, while a flush
  // undo is open.
  void KeepChangedBytes(int64_t Position, int32_t Length, const uint8_t* NewBytes);
  // The end of the run of write-queued buffers from index Start that one write covers.
  size_t WriteRunEnd(size_t Start, size_t MaxRun) const;

  TBufferedFileOwner* FDataTable;
  TBufferedFileKind FKind;
  std::vector<uint8_t> FReadBuffer;
  // Where a miss reads its run: kept from one miss to the next while no larger than
  // MAX_KEPT_RUN_BYTES, so that the misses of a scan neither allocate nor clear memory.
  std::unique_ptr<uint8_t[]> FRunBuffer;
  size_t FRunCapacity = 0;
  int32_t FReadSize = 0;
  int64_t FReadFilePos = 0;
  std::vector<uint8_t> FWriteBuffer;
  TBuffer* FFirstBuffer = nullptr;
  TBuffer* FLastBuffer = nullptr;
  TBuffer* FFirstFree = nullptr;
  TBuffer* FLastFree = nullptr;
  size_t FFreeCount = 0;
  uint64_t FUseTicks = 0;
  TCachedBlocks FBuffers;
  int32_t FBufferCapacity = 1;
  std::vector<TBuffer*> FWriteBuffers;
  // Buffers dropped while held, kept alive until their holders release them or the file
  // closes.
  std::vector<std::unique_ptr<TBuffer>> FDroppedBuffers;
  int32_t FCacheHits = 0;
  int32_t FCacheMisses = 0;
  int32_t FReads = 0;
  int64_t FTotalReads = 0;
  int32_t FWrites = 0;
  int32_t FReadAheadBuffers = 1;
  bool FBufferAll = false;

  struct TJournal {
    int32_t Depth = 1;
    int32_t BlocksUsed = 0;
    // Each buffer handed out, whether it was dirty then, and its image from before its first
    // change (none while it is unchanged or only small writes changed it, none for an
    // appended block).
    struct TEntry {
      TBuffer* Buffer = nullptr;
      std::unique_ptr<TBuffer> Image;
      bool Appended = false;
      bool WasDirty = false;
    };
    using TEntries = std::map<int32_t, TEntry>;
    TEntries Buffers;
    // The bytes small writes overwrote in buffers without an image, in the order of the
    // writes. An image taken later holds what those writes left, so the bytes go back after
    // the images, the latest first.
    struct TKeptBytes {
      TBuffer* Buffer;
      int32_t Offset;
      int32_t Length;
      std::array<uint8_t, TBuffer::MAX_KEPT_BYTES> Bytes;
    };
    std::vector<TKeptBytes> Kept;
  };
  std::unique_ptr<TJournal> FJournal;
  // An ended journal and its entries, kept for the next: a record change opens one and adds
  // an entry per block it touches, and would otherwise allocate each of them anew.
  std::unique_ptr<TJournal> FSpareJournal;
  std::vector<TJournal::TEntries::node_type> FSpareEntries;
  // Images of ended journals kept for the next one: a record change then copies the blocks
  // it touches into memory it already has instead of allocating a block for each.
  std::vector<std::unique_ptr<TBuffer>> FSpareImages;

  struct TFlushUndo {
    int32_t Depth = 0;
    // The file's length when the undo opened.
    int64_t Size = 0;
    // Bytes kept, in the order they were overwritten. Each range has a block of its own: one
    // growing buffer for all would copy what it holds at every growth and clear what the
    // read then overwrites.
    struct TRange {
      int64_t Position;
      std::unique_ptr<uint8_t[]> Bytes;
      int32_t Length;
    };
    std::vector<TRange> Ranges;
    // The numbers of the buffers the cache wrote.
    std::vector<int32_t> Written;
    // The spans kept so far, as start to end, merged where they meet: a span written twice
    // is taken back from its first image, so it is kept once.
    std::map<int64_t, int64_t> Kept;
    // Where the bytes a write overwrites are read before the part it changes is kept.
    std::vector<uint8_t> Scratch;
    // The writes now going out were kept for ahead, with KeepChangedBytes.
    bool KeptAhead = false;
  };
  TFlushUndo FFlushUndo;
};

}  // namespace zeltim
