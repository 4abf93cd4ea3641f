// The all-or-nothing scope of one record change: every buffer of the table's three files
// that the change touches, and their headers (record count, counters, free lists, index
// roots), put back as they were unless the change is committed.
#pragma once

#include <utility>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

// Journals the data, index and BLOB files of the table for its lifetime. Earlier changes of
// an open transaction or of an exclusive table stay in the buffers either way: only what
// this change did is put back. Blocks it appended are dropped, never having been written.
// The change's flush runs inside it, so that a change whose write failed (and was taken back
// from the files, see TDataTable::FlushBuffers) is put back in the caches too.
class TTableChange {
 public:
  explicit TTableChange(TDataTable& Table) : FTable(Table) {
    FTable.DataFile().OpenJournal();
    try {
      FTable.IndexFile().OpenJournal();
      if (FTable.HasBlobFields() && FTable.BlobFile().IsOpen()) {
        FTable.BlobFile().OpenJournal();
        FBlobs = true;
      }
    } catch (...) {
      FTable.IndexFile().RollbackJournal();
      FTable.DataFile().RollbackJournal();
      throw;
    }
  }
  ~TTableChange() {
    if (FCommitted) return;
    if (FBlobs) FTable.BlobFile().RollbackJournal();
    FTable.IndexFile().RollbackJournal();
    FTable.DataFile().RollbackJournal();
  }
  TTableChange(const TTableChange&) = delete;
  TTableChange& operator=(const TTableChange&) = delete;

  void Commit() noexcept {
    if (FCommitted) return;
    FCommitted = true;
    if (FBlobs) FTable.BlobFile().CommitJournal();
    FTable.IndexFile().CommitJournal();
    FTable.DataFile().CommitJournal();
  }

 private:
  TDataTable& FTable;
  bool FBlobs = false;
  bool FCommitted = false;
};

// A stored record of the table's cache, given back when the holder lets go.
class TStoredRecordHold {
 public:
  explicit TStoredRecordHold(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TStoredRecordHold() { Release(); }
  // Gives the record back now: a change's flush writes only blocks nobody but its journal
  // holds.
  void Release() {
    if (FRecord != nullptr) FCursor.ReleaseRecordBuffer(std::exchange(FRecord, nullptr));
  }
  TStoredRecordHold(const TStoredRecordHold&) = delete;
  TStoredRecordHold& operator=(const TStoredRecordHold&) = delete;
  TRecord*& get() { return FRecord; }
  TRecord* operator->() const { return FRecord; }

 private:
  TDataCursor& FCursor;
  TRecord* FRecord = nullptr;
};

}  // namespace zeltim
