// The shared open table's rollback file: made at a flush's first write together with the mark
// on the data header, fed the bytes each write of the flush overwrites, removed once the flush
// stands; and the undo of a flush that a killed process left unfinished.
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
  if (FRollbackFile.IsOpen() || FMarkingFlush || !UsesRollbackFile()) return;
  FMarkingFlush = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{FMarkingFlush};
  TRollbackHeader header;
  header.Lengths = {FDataFile->FlushUndoSize(), FIndexFile->FlushUndoSize(),
                    BlobFileInUse() ? FBlobFile->FlushUndoSize() : ROLLBACK_NO_FILE};
  header.CommitID = FRollbackCommitID;
  const std::string name = RollbackFileName();
  if (!FRollbackFile.Create(name, header)) {
    if (FRollbackFile.CreateFailedWriting()) RaiseTableError(ZELTIM_WRITEERR);
    if (errno != EEXIST) {
      RaiseEngineError(static_cast<uint16_t>(OSErrorToEngineCode(errno)),
                       {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
    }
    // Left by a process killed before its mark: it changed nothing that is not put back as it
    // is, but the undo raises the stamp on the disk, past which this flush's stamp must go.
    TakeBackUnfinishedFlush();
    if (!FRollbackFile.Create(name, header)) RaiseTableError(ZELTIM_LOCKED);
  }
  // Other processes see a change only by the data header's stamp: it changes first, so that
  // a process that finds it changed while no flush stands looks for this file.
  FDataFile->WriteStampMark();
}

void TDataTable::KeepForRollback(TBufferedFileKind Kind, int64_t Position, const uint8_t* Bytes,
                                 int32_t Length) {
  if (!FRollbackFile.IsOpen()) return;
  // With ForceBufferFlush the record is on the disk before the overwrite it covers, so that a
  // power loss too leaves the flush to be taken back.
  if (!FRollbackFile.Append(RollbackKindOf(Kind), Position, Bytes, Length) ||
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

void TDataTable::EndRollbackFile() {
  if (!FRollbackFile.IsOpen()) return;
  if (!FRollbackFile.Remove(DataSession()->ForceBufferFlush())) RaiseTableError(ZELTIM_WRITEERR);
}

}  // namespace zeltim
