// Writing the shared open table's changes to its files in their fixed order, dropping its
// cached state, and its part in the directory's transactions: changes stay in the buffers
// and the headers in memory until the commit writes them or the rollback forgets them.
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

bool TDataTable::FlushFile(TBufferedFile& File, bool AdjustBuffers, bool ForceHeader,
                           bool ForceOSFlush, const std::function<bool()>& WriteDefinitions) {
  const bool wroteBlocks = File.FlushBuffers();
  const bool wroteHeader = File.WriteHeader(ForceHeader || wroteBlocks);
  const bool wroteDefinitions = WriteDefinitions && WriteDefinitions();
  if ((wroteBlocks || wroteHeader || wroteDefinitions) && MustFlushOS(ForceOSFlush)) File.Flush();
  if (AdjustBuffers) File.AdjustBuffers();
  return wroteHeader;
}

void TDataTable::FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                              bool ForceBlobHeader, bool ForceOSFlush) {
  if (FReadOnly) return;
  if (FInTransaction) {
    // Nothing reaches the files before the commit; the stamps rise so that the cursors of
    // this process see the change.
    UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    return;
  }
  bool wroteDataHeader = false;
  bool wroteOtherHeader = false;
  if (FDataFile->IsOpen()) {
    wroteDataHeader = FlushFile(*FDataFile, AdjustBuffers, ForceDataHeader, ForceOSFlush,
                                [this] { return FDataFile->WriteFieldDefinitions(); });
  }
  if (FIndexFile->IsOpen()) {
    wroteOtherHeader = FlushFile(*FIndexFile, AdjustBuffers, ForceIndexHeader, ForceOSFlush,
                                 [this] { return FIndexFile->WriteIndexDefinitions(false); });
  }
  if (BlobFileInUse()) {
    wroteOtherHeader =
        FlushFile(*FBlobFile, AdjustBuffers, ForceBlobHeader, ForceOSFlush, nullptr) ||
        wroteOtherHeader;
  }
  // Other processes compare only the data header's stamp, so it rises whenever another
  // header was written.
  if (FDataFile->IsOpen() && !wroteDataHeader && wroteOtherHeader) {
    FDataFile->WriteHeader(true);
    if (MustFlushOS(ForceOSFlush)) FDataFile->Flush();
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
  if (BlobFileInUse()) drop(*FBlobFile);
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

void TDataTable::CommitFlush(bool AdjustBuffers, bool ForceFlush) {
  if (!InRestrictedTransaction() || FDataTableLocks == nullptr) {
    // The directory holds the write ranges of all tables meanwhile.
    FlushBuffers(AdjustBuffers, false, false, false, ForceFlush);
    return;
  }
  // The transaction byte is held already; readers are kept out by the write range.
  FDataTableLocks->WriteLock(false);
  try {
    FlushBuffers(AdjustBuffers, false, false, false, ForceFlush);
  } catch (...) {
    try {
      FDataTableLocks->WriteUnlock(false);
    } catch (...) {
      // The flush's error is the one reported.
    }
    throw;
  }
  FDataTableLocks->WriteUnlock(false);
}

void TDataTable::CommitTransaction(bool ForceFlush, bool ReleaseLocks) {
  if (FReadOnly || !FInTransaction) return;
  // Out of the transaction for the flush below to write. A commit that cannot write leaves
  // the table in the transaction with its transaction byte and every lock kept for it, so
  // that the directory can commit again or roll back; a table half out of its transaction
  // would keep those locks with nobody left to release them.
  FInTransaction = false;
  try {
    CommitFlush(ReleaseLocks, ForceFlush);
  } catch (...) {
    FInTransaction = true;
    throw;
  }
  if (ReleaseLocks) {
    if (InRestrictedTransaction() && FDataTableLocks != nullptr) FDataTableLocks->TransUnlock();
  } else {
    // In the transaction again: every lock kept for it stays.
    FInTransaction = true;
  }
  UnlockAll(true);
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
