#include "engine/cursor/maintenance/pending_index_copy.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_file_swap.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

void Check(int32_t Result) {
  if (Result != 0) RaiseEngineError(static_cast<uint16_t>(-Result));
}

}  // namespace

std::string PartialIndexCopyName(const TDataDirectory& Directory, const std::string& TableName) {
  return PendingIndexCopyName(Directory, TableName) + "~";
}

TPendingIndexCopy::TPendingIndexCopy(TDataCursor& Cursor)
    : FCursor(Cursor),
      FName(PendingIndexCopyName(*Cursor.DataDirectory(), Cursor.TableName())),
      FBackupName(Cursor.DataDirectory()->Directory() + Cursor.TableName() +
                  GetDataEngine()->IndexBackupExtension()),
      FInMemory(Cursor.DataDirectory()->InMemory()) {
  // The copy takes its name only once it is whole and on the disk: a copy found under the
  // name is put back over the index file. It is written without a name, so that a process
  // killed on the way leaves nothing; a copy under the older partial name is of no use.
  TDataEngine& engine = *GetDataEngine();
  const std::string partial = PartialIndexCopyName(*Cursor.DataDirectory(), Cursor.TableName());
  for (const std::string& name : {FName, partial}) {
    if (engine.FileExists(name, FInMemory, false)) Check(engine.DeleteFile(name, FInMemory));
  }
  TEngineFile copy;
  copy.SetFileName(FName);
  copy.SetInMemory(FInMemory);
  copy.CreateUnnamedFile();
  try {
    FCursor.DataTable()->IndexFile().CopyTo(copy, 0, nullptr, nullptr, 0);
    copy.Flush();
    copy.PublishFile();
  } catch (...) {
    copy.CloseFile();
    throw;
  }
  copy.CloseFile();
}

TPendingIndexCopy::~TPendingIndexCopy() {
  try {
    if (!FDone) Remove();
  } catch (...) {
    // Left for the next open, which puts it back; the operation's own outcome is reported.
  }
}

void TPendingIndexCopy::PutBack() {
  TIndexFile& index = FCursor.DataTable()->IndexFile();
  index.CopyFromFile(FName, nullptr, nullptr, 0);
  index.FreeBuffers();
  index.ReadHeader();
  index.ReadIndexDefinitions();
  FCursor.FreeBuffers(false, true, true);
  FCursor.SynchLastUpdateStamps();
}

void TPendingIndexCopy::Finish(bool KeepAsBackup) {
  if (KeepAsBackup) {
    TDataEngine& engine = *GetDataEngine();
    if (engine.FileExists(FBackupName, FInMemory, false)) {
      Check(engine.DeleteFile(FBackupName, FInMemory));
    }
    Check(engine.RenameFile(FName, FInMemory, FBackupName));
  } else {
    Remove();
  }
  FDone = true;
}

void TPendingIndexCopy::Remove() {
  TDataEngine& engine = *GetDataEngine();
  if (engine.FileExists(FName, FInMemory, false)) Check(engine.DeleteFile(FName, FInMemory));
  FDone = true;
}

bool ChangeIndexesWithCopy(TDataCursor& Cursor, bool Stoppable,
                           const std::function<bool()>& Change) {
  const bool lasting = !Cursor.Temporary() && !Cursor.DataDirectory()->InMemory();
  if (!lasting && !Stoppable) return Change();
  Cursor.FlushBuffers(true, false, false, false, false);
  TPendingIndexCopy copy(Cursor);
  bool kept = false;
  try {
    kept = Change();
    if (kept) {
      // The one flush a change of indexes ends with, headers and all.
      Cursor.FlushBuffers(true, false, true, true, Cursor.DataTable()->HasBlobFields());
      if (lasting) Cursor.FlushOSBuffers();
    }
  } catch (...) {
    try {
      copy.PutBack();
      copy.Remove();
    } catch (...) {
      // The change's own failure is the one to report; the next open puts the copy back.
    }
    throw;
  }
  if (!kept) copy.PutBack();
  copy.Remove();
  return kept;
}

}  // namespace zeltim
