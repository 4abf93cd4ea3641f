// Writing the shared open table's changes to its files in their fixed order, dropping its
// cached state, and its part in the directory's transactions: changes stay in the buffers
// and the headers in memory until the commit writes them or the rollback forgets them.
#include <vector>

#include "engine/storage/engine/planted_faults.h"
#include "engine/storage/locks/table_locks.h"
#include "engine/storage/tables/all_steps.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

// ---- Flushing ----

bool TDataTable::MustFlushOS(bool ForceOSFlush) const {
  return ForceOSFlush || DataSession()->ForceBufferFlush();
}

bool TDataTable::FlushFile(TBufferedFile& File, bool ForceHeader, bool ForceOSFlush,
                           const std::function<bool()>& WriteDefinitions) {
  const bool wroteBlocks = File.FlushBuffers();
  const bool wroteHeader = File.WriteHeader(ForceHeader || wroteBlocks);
  const bool wroteDefinitions = WriteDefinitions && WriteDefinitions();
  if ((wroteBlocks || wroteHeader || wroteDefinitions) && MustFlushOS(ForceOSFlush)) File.Flush();
  return wroteHeader;
}

void TDataTable::OpenFlushUndo() {
  // A file that cannot open its undo leaves none of the others open.
  std::vector<TBufferedFile*> opened;
  try {
    ForEachOpenFile([&](TBufferedFile& File) {
      File.OpenFlushUndo();
      opened.push_back(&File);
    });
  } catch (...) {
    for (TBufferedFile* file : opened) file->CommitFlushUndo();
    throw;
  }
}

void TDataTable::CommitFlushUndo() noexcept {
  ForEachOpenFile([](TBufferedFile& File) { File.CommitFlushUndo(); });
  if (FDataFile->FlushUndoOpen()) return;
  // A flush still open in the rollback file belongs to a commit over several tables that
  // stands already: left behind, it would only be cleared by the next process to find it.
  if (!FRollbackFile.Finish(false)) FRollbackFile.Abandon();
  FRollbackCommitID = 0;
}

bool TDataTable::RollbackFlushUndo() noexcept {
  // The last written first, so that the data file, whose header other processes watch, is the
  // last to change back.
  bool restored = true;
  if (BlobFileInUse()) restored = FBlobFile->RollbackFlushUndo() && restored;
  if (FIndexFile->IsOpen()) restored = FIndexFile->RollbackFlushUndo() && restored;
  if (FDataFile->IsOpen()) restored = FDataFile->RollbackFlushUndo() && restored;
  // The files hold what they held before: the rollback file has nothing left to take back.
  // Otherwise it stays for the next process that locks the table.
  if (!restored) {
    FRollbackFile.Abandon();
  } else if (!FRollbackFile.Finish(false)) {
    FRollbackFile.LeaveTakenBack();
  }
  FRollbackCommitID = 0;
  return restored;
}

void TDataTable::FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                              bool ForceBlobHeader, bool ForceOSFlush) {
  if (FReadOnly) return;
  if (FInTransaction && !FaultPlanted(TPlantedFault::TransactionRowEarly)) {
    // Nothing reaches the files before the commit; the stamps rise so that the cursors of
    // this process see the change.
    UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    return;
  }
  {
    struct TUndo {
      TDataTable& Table;
      bool Committed = false;
      ~TUndo() {
        if (!Committed) Table.RollbackFlushUndo();
      }
    };
    OpenFlushUndo();
    TUndo undo{*this};
    // Room for every block first: a full disk fails here, with nothing written yet.
    ForEachOpenFile([](TBufferedFile& File) { File.ReserveSpace(); });
    bool wroteDataHeader = false;
    bool wroteOtherHeader = false;
    // The BLOB values' new chains reach the disk before any record that names them, and the
    // chains the records named before join the free list only after the records: a process
    // killed at any write leaves every record's values whole.
    if (BlobFileInUse()) {
      wroteOtherHeader = FlushFile(*FBlobFile, ForceBlobHeader, ForceOSFlush, nullptr);
    }
    if (FDataFile->IsOpen()) {
      wroteDataHeader = FlushFile(*FDataFile, ForceDataHeader, ForceOSFlush,
                                  [this] { return FDataFile->WriteFieldDefinitions(); });
    }
    if (BlobFileInUse() && FBlobFile->HasRetiredChains()) {
      FBlobFile->FreeRetiredChains();
      wroteOtherHeader = FlushFile(*FBlobFile, false, ForceOSFlush, nullptr) || wroteOtherHeader;
    }
    if (FIndexFile->IsOpen()) {
      wroteOtherHeader = FlushFile(*FIndexFile, ForceIndexHeader, ForceOSFlush,
                                   [this] { return FIndexFile->WriteIndexDefinitions(false); }) ||
                         wroteOtherHeader;
    }
    // Other processes compare only the data header's stamp, so it rises whenever another
    // header was written.
    if (FDataFile->IsOpen() && !wroteDataHeader && wroteOtherHeader) {
      FDataFile->WriteHeader(true);
      if (MustFlushOS(ForceOSFlush)) FDataFile->Flush();
    }
    // Clearing the rollback file makes the flush stand; a flush inside a caller's undo stands
    // only with the caller's commit.
    if (!FDataFile->FlushUndoJoined()) EndRollbackFile();
    undo.Committed = true;
    CommitFlushUndo();
  }
  // Only once the flush stands, also within a caller's undo: trimming may drop the buffers an
  // undo would mark unwritten.
  if (AdjustBuffers && !FDataFile->FlushUndoOpen()) {
    ForEachOpenFile([](TBufferedFile& File) { File.AdjustBuffers(); });
  }
}

void TDataTable::UpdateHeaderStamps(bool UpdateDataHeader, bool UpdateIndexHeader,
                                    bool UpdateBlobHeader) {
  if (UpdateDataHeader && FDataFile->IsOpen()) FDataFile->UpdateHeaderStamp();
  if (UpdateIndexHeader && FIndexFile->IsOpen()) FIndexFile->UpdateHeaderStamp();
  if (UpdateBlobHeader && BlobFileInUse()) FBlobFile->UpdateHeaderStamp();
}

void TDataTable::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  const auto drop = [&](TBufferedFile& File) {
    File.FreeBuffers();
    if (AdjustBuffers) File.AdjustBuffers();
    if (ReadHeaders) File.ReadHeader();
  };
  if (FDataFile->IsOpen()) drop(*FDataFile);
  if (FIndexFile->IsOpen()) {
    drop(*FIndexFile);
    if (ReadIndexes) FIndexFile->ReadIndexDefinitions();
  }
  if (BlobFileInUse()) {
    drop(*FBlobFile);
    FBlobFile->ForgetRetiredChains();
  }
}

void TDataTable::FlushOSBuffers() {
  if (FReadOnly || DataSession()->ForceBufferFlush()) return;
  if (FDataFile->IsOpen()) FDataFile->Flush();
  if (FIndexFile->IsOpen()) FIndexFile->Flush();
  if (BlobFileInUse()) FBlobFile->Flush();
}

// ---- Transactions ----

bool TDataTable::InRestrictedTransaction() const { return FDataDirectory->RestrictedTransaction(); }

void TDataTable::StartTransaction() {
  if (FReadOnly || FInTransaction) return;
  // The files must hold the state before the transaction, which a rollback returns to.
  if (FExclusive) FlushBuffers(false, false, false, false, false);
  if (InRestrictedTransaction()) {
    if (FDataTableLocks != nullptr && FDataTableLocks->TransLock()) {
      try {
        PerformChangeDetection();
      } catch (...) {
        // The table does not join the transaction, so no commit or rollback would give the
        // byte back, and no other process could write the table again.
        try {
          FDataTableLocks->TransUnlock();
        } catch (...) {
          // The change detection's error is the one reported.
        }
        throw;
      }
    }
  } else {
    // The directory holds every table's transaction byte already, also this one's when the
    // table joined after the transaction began.
    if (FDataTableLocks != nullptr) FDataTableLocks->MarkTransLocked();
    PerformChangeDetection();
  }
  FInTransaction = true;
  FRecordsAheadRun = 0;
}

bool TDataTable::HoldsCommitWriteRange() const {
  // In an unrestricted transaction the directory holds the write ranges of all tables.
  return InRestrictedTransaction() && FDataTableLocks != nullptr;
}

void TDataTable::GiveBackCommitWriteRange() noexcept {
  if (!HoldsCommitWriteRange()) return;
  try {
    FDataTableLocks->WriteUnlock(false);
  } catch (...) {
    // The failure that stopped the commit is the one reported.
  }
}

void TDataTable::CommitWrite(bool ForceFlush, bool ReleaseLocks) {
  if (FReadOnly || !FInTransaction) return;
  // Out of the transaction for the flush below to write. A commit that cannot write leaves
  // the table in the transaction with its transaction byte and every lock kept for it, so
  // that the directory can commit again or roll back; a table half out of its transaction
  // would keep those locks with nobody left to release them.
  FInTransaction = false;
  try {
    // The transaction byte is held already; readers are kept out by the write range.
    if (HoldsCommitWriteRange()) FDataTableLocks->WriteLock(false);
    try {
      FlushBuffers(ReleaseLocks, false, false, false, ForceFlush);
    } catch (...) {
      GiveBackCommitWriteRange();
      throw;
    }
  } catch (...) {
    FInTransaction = true;
    throw;
  }
  FCommitWritten = true;
}

void TDataTable::UndoCommitWrite() noexcept {
  if (!FCommitWritten) return;
  FCommitWritten = false;
  FInTransaction = true;
  GiveBackCommitWriteRange();
}

void TDataTable::CommitRelease(bool ReleaseLocks) {
  if (!FCommitWritten) return;
  FCommitWritten = false;
  if (HoldsCommitWriteRange()) {
    FDataTableLocks->WriteUnlock(false);
    if (ReleaseLocks) FDataTableLocks->TransUnlock();
  }
  // Without ReleaseLocks the table is in the transaction again: every lock kept for it stays.
  if (!ReleaseLocks) FInTransaction = true;
  if (ReleaseLocks) ForEachOpenFile([](TBufferedFile& File) { File.AdjustBuffers(); });
  UnlockAll(true);
}

void TDataTable::CommitTransaction(bool ForceFlush, bool ReleaseLocks) {
  CommitWrite(ForceFlush, ReleaseLocks);
  CommitRelease(ReleaseLocks);
}

void TDataTable::RollbackTransaction() {
  if (FReadOnly || !FInTransaction) return;
  FInTransaction = false;
  // The locks kept for the transaction are given back even when the headers cannot be read
  // again: the transaction is over either way, and nothing would release them later.
  TAllSteps steps;
  steps.Run([&] { FreeBuffers(true, true, false); });
  steps.Run([&] { UnlockAll(true); });
  steps.Run([&] {
    if (InRestrictedTransaction() && FDataTableLocks != nullptr) FDataTableLocks->TransUnlock();
  });
  steps.RaiseFirstFailure();
}

// ---- Emptying ----

void TDataTable::EmptyTable() {
  ClearHeaders();
  FreeBuffers(true, false, false);
}

void TDataTable::EmptyIndex() {
  FIndexFile->ClearHeader();
  FIndexFile->FreeBuffers();
}

}  // namespace zeltim
