// The shared open table's rollback file: begun at a flush's first write together with the mark
// on the data header, fed the bytes each write of the flush overwrites, cleared once the flush
// stands and removed when the table closes; and the undo of a flush that a killed process left
// unfinished.
#include <cerrno>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/errors/os_error_map.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

TRollbackFileKind RollbackKindOf(TBufferedFileKind Kind) {
  switch (Kind) {
    case TBufferedFileKind::Data:
      return TRollbackFileKind::Data;
    case TBufferedFileKind::Index:
      return TRollbackFileKind::Index;
    case TBufferedFileKind::Blob:
      break;
  }
  return TRollbackFileKind::Blob;
}

}  // namespace

bool TDataTable::UsesRollbackFile() const { return !FDataDirectory->InMemory() && !FTemporary; }

std::string TDataTable::RollbackFileName() const {
  const TDataEngine& engine = *GetDataEngine();
  return ForceFileExt(FDataFile->FileName(),
                      FTemporary ? engine.DataTempExtension() : engine.DataExtension(),
                      engine.RollbackExtension());
}

bool TDataTable::TakeBackUnfinishedFlush() {
  if (!UsesRollbackFile()) return false;
  const TDataSession& session = *DataSession();
  TUnfinishedFlush flush;
  flush.RollbackName = RollbackFileName();
  flush.FileNames = {FDataFile->FileName(), FIndexFile->FileName(), FBlobFile->FileName()};
  flush.MayWrite = !FReadOnly && !FDataDirectory->ReadOnly();
  flush.ForceBufferFlush = session.ForceBufferFlush();
  flush.LockRetries = session.LockRetries();
  flush.LockWait = session.LockWait();
  flush.Names = {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()};
  int32_t stamp = 0;
  if (!zeltim::TakeBackUnfinishedFlush(flush, &stamp)) return false;
  if (FDataFile->IsOpen()) FDataFile->KeepStampPast(stamp);
  return true;
}

void TDataTable::BeforeFlushWrite() {
  if (FRollbackFile.InFlush() || FMarkingFlush || !UsesRollbackFile()) return;
  FMarkingFlush = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{FMarkingFlush};
  TRollbackHeader header;
  header.Lengths = {FDataFile->FlushUndoSize(), FIndexFile->FlushUndoSize(),
                    BlobFileInUse() ? FBlobFile->FlushUndoSize() : ROLLBACK_NO_FILE};
  header.CommitID = FRollbackCommitID;
  // The flush holds the table's write lock already: the rollback file is waited for as long
  // as that lock is, while another process looks at it or takes back a killed flush.
  const TDataEngine& engine = *GetDataEngine();
  for (bool tookBack = false;;) {
    switch (FRollbackFile.Begin(RollbackFileName(), header, engine.WriteLockRetries(),
                                engine.WriteLockWaitTime())) {
      case TRollbackBegin::Begun:
        break;
      case TRollbackBegin::Unfinished:
        // Left by a process killed before its mark, or given up by this one: taken back
        // first, which raises the stamp on the disk, past which this flush's stamp must go.
        if (tookBack) RaiseTableError(ZELTIM_LOCKED);
        TakeBackUnfinishedFlush();
        tookBack = true;
        continue;
      case TRollbackBegin::Locked:
        RaiseTableError(ZELTIM_LOCKED);
      case TRollbackBegin::ReadFailed:
        RaiseTableError(ZELTIM_READERR);
      case TRollbackBegin::Failed:
        RaiseEngineError(
            static_cast<uint16_t>(OSErrorToEngineCode(errno)),
            {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
    }
    break;
  }
  // Other processes see a change only by the data header's stamp: it changes first, so that
  // a process that finds it changed while no flush stands looks for this file.
  FDataFile->WriteStampMark();
}

void TDataTable::KeepForRollback(TBufferedFileKind Kind, int64_t Position, const uint8_t* Bytes,
                                 int32_t Length) {
  if (!FRollbackFile.InFlush()) return;
  if (!FRollbackFile.Append(RollbackKindOf(Kind), Position, Bytes, Length)) {
    RaiseTableError(ZELTIM_WRITEERR);
  }
}

void TDataTable::BeforeEachFlushWrite() {
  if (!FRollbackFile.InFlush()) return;
  // With ForceBufferFlush what covers a write is on the disk before it, so that a power loss
  // too leaves the flush to be taken back.
  if (!FRollbackFile.WritePending() ||
      (DataSession()->ForceBufferFlush() && !FRollbackFile.Sync())) {
    RaiseTableError(ZELTIM_WRITEERR);
  }
}

void TDataTable::RemoveLeftoverRollbackFile() {
  if (!UsesRollbackFile()) return;
  const std::string name = RollbackFileName();
  if (PlainFileExists(name) && !DeleteOSFile(name)) {
    RaiseEngineError(static_cast<uint16_t>(OSErrorToEngineCode(errno)),
                     {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
  }
}

void TDataTable::RemoveClearedRollbackFile() {
  if (UsesRollbackFile()) zeltim::RemoveClearedRollbackFile(RollbackFileName());
}

void TDataTable::EndRollbackFile() {
  if (!FRollbackFile.InFlush()) return;
  if (!FRollbackFile.Finish(DataSession()->ForceBufferFlush())) RaiseTableError(ZELTIM_WRITEERR);
}

void TDataTable::ReleaseRollbackFile() noexcept {
  try {
    FRollbackFile.Release();
  } catch (...) {
    // Left in place it is removed by a later close or table made anew; it holds no flush.
  }
}

}  // namespace zeltim
