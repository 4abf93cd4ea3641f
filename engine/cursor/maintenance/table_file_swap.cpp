// Swapping a table's files: for now the plain sequence of moves, old files out, new ones in.
#include "engine/cursor/maintenance/table_file_swap.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

void Check(int32_t Result) {
  if (Result != 0) RaiseEngineError(static_cast<uint16_t>(-Result));
}

struct TFileKind {
  const std::string& Extension;
  const std::string& BackupExtension;
  const std::string& UpgradeExtension;
  const std::string TTableFileNames::*NewName;
};

}  // namespace

void SwapTableFiles(TDataDirectory& Directory, const std::string& TableName,
                    const TTableFileNames& NewFiles, TReplacedFiles Replaced) {
  TDataEngine& engine = *GetDataEngine();
  const bool inMemory = Directory.InMemory();
  const TFileKind kinds[] = {
      {engine.DataExtension(), engine.DataBackupExtension(), engine.DataUpgradeExtension(),
       &TTableFileNames::Data},
      {engine.IndexExtension(), engine.IndexBackupExtension(), engine.IndexUpgradeExtension(),
       &TTableFileNames::Index},
      {engine.BlobExtension(), engine.BlobBackupExtension(), engine.BlobUpgradeExtension(),
       &TTableFileNames::Blob},
  };
  const std::string base = RemoveFileExt(Directory.Directory() + TableName);
  for (const TFileKind& kind : kinds) {
    const std::string current = base + kind.Extension;
    if (engine.FileExists(current, inMemory, false)) {
      if (Replaced == TReplacedFiles::Delete) {
        Check(engine.DeleteFile(current, inMemory));
      } else {
        const std::string kept =
            base +
            (Replaced == TReplacedFiles::Backup ? kind.BackupExtension : kind.UpgradeExtension);
        if (engine.FileExists(kept, inMemory, false)) Check(engine.DeleteFile(kept, inMemory));
        Check(engine.RenameFile(current, inMemory, kept));
      }
    }
    const std::string& newName = NewFiles.*kind.NewName;
    if (!newName.empty()) Check(engine.RenameFile(newName, inMemory, current));
  }
}

void FinishTableFileSwap(TDataDirectory&, const std::string&) {}

std::string PendingIndexCopyName(const TDataDirectory& Directory, const std::string& TableName) {
  return RemoveFileExt(Directory.Directory() + TableName) +
         GetDataEngine()->IndexBackupExtension() + "~";
}

}  // namespace zeltim
