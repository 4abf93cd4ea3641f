// What a block cache needs of the open table that owns its file: the names for messages,
// the cipher of the table, its transaction and write state and the session's settings. The
// shared open table implements it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/cache/buffered_file_kind.h"

namespace zeltim {

class TBufferedFileOwner {
 public:
  // The table and database names that errors of the cache carry.
  virtual std::string ProperTableName() const = 0;
  virtual std::string ProperDataDirectoryName() const = 0;

  // Whether block images are enciphered on disk, and the cipher itself: it works in place on
  // one block image, enciphering its whole 8-byte units and leaving a shorter tail plain, with
  // the chain started afresh for each call.
  virtual bool Encrypted() const = 0;
  virtual void Encrypt(void* Buffer, int32_t BufferSize) = 0;
  virtual void Decrypt(void* Buffer, int32_t BufferSize) = 0;

  // A header of the table was written, or a block flushed, since its files were opened; only
  // then may a file be shorter than its header says.
  virtual bool WrittenTo() const = 0;
  virtual void SetWrittenTo(bool Value) = 0;
  // The table takes part in an open transaction: nothing may reach its files before commit.
  virtual bool InTransaction() const = 0;
  // Opened exclusively, or flagged read-only on disk: no other process changes the files,
  // so a miss needs no change detection.
  virtual bool Exclusive() const = 0;
  virtual bool MarkedReadOnly() const = 0;

  // The session's settings: a read's operation holds the table read lock from its change
  // check to its end, and every header write is followed by a flush of the operating system's
  // buffers.
  virtual bool StrictChangeDetection() const = 0;
  virtual bool ForceBufferFlush() const = 0;
  // This process holds a lock of the table that keeps other processes from writing its files:
  // its read slot, its write lock, its transaction byte or the table lock.
  virtual bool HoldsReadLock() const = 0;

  // A flush is about to write one of the table's files. Before the flush's first write the
  // table begins its rollback file and marks the data header, so that a process that finds
  // the flush unfinished knows to take it back.
  virtual void BeforeFlushWrite() {}
  // The Length bytes at Position of the file of Kind, which a flush's write is about to
  // overwrite: kept where another process finds them should this one die meanwhile.
  virtual void KeepForRollback(TBufferedFileKind /*Kind*/, int64_t /*Position*/,
                               const uint8_t* /*Bytes*/, int32_t /*Length*/) {}
  // A write of the flush comes next: what was kept for it must be where other processes find
  // it first.
  virtual void BeforeEachFlushWrite() {}

 protected:
  ~TBufferedFileOwner() = default;
};

}  // namespace zeltim
