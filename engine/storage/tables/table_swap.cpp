#include "engine/storage/tables/table_swap.h"

#include <array>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

TSwapStepHook GSwapStepHook = nullptr;

void Step(TSwapStep Kind) {
  if (GSwapStepHook != nullptr) GSwapStepHook(Kind);
}

// Waiting names end in the tag of what becomes of the old files.
constexpr std::array<const char*, 3> REPLACED_TAGS = {"~bk", "~up", "~rm"};
constexpr const char* DELETED_SUFFIX = "~old";
constexpr const char* COPY_SUFFIX = "~copy";
constexpr const char* INCOMING_SUFFIX = "~new";
constexpr int32_t COPY_CHUNK = 1 << 20;

enum TFileKind { fkIndex, fkBlob, fkData };
// The order of every pass: the data file last, since its waiting name marks a complete set
// and its move completes the swap.
constexpr std::array<TFileKind, 3> SWAP_ORDER = {fkIndex, fkBlob, fkData};

class TSwapFiles {
 public:
  TSwapFiles(bool InMemory, const std::string& DataFileName)
      : FInMemory(InMemory), FDataFileName(DataFileName) {}

  bool InMemory() const { return FInMemory; }

  std::string Current(TFileKind Kind) const { return WithExtension(Extension(Kind)); }
  std::string Waiting(TFileKind Kind, TReplacedFiles Replaced) const {
    return Current(Kind) + REPLACED_TAGS[static_cast<size_t>(Replaced)];
  }
  std::string Deleted(TFileKind Kind) const { return Current(Kind) + DELETED_SUFFIX; }
  std::string Copy(TFileKind Kind) const { return Current(Kind) + COPY_SUFFIX; }
  std::string Incoming(TFileKind Kind) const { return Current(Kind) + INCOMING_SUFFIX; }
  std::string Kept(TFileKind Kind, TReplacedFiles Replaced) const {
    const TDataEngine& engine = *GetDataEngine();
    switch (Replaced) {
      case TReplacedFiles::Backup:
        return WithExtension(Kind == fkData    ? engine.DataBackupExtension()
                             : Kind == fkIndex ? engine.IndexBackupExtension()
                                               : engine.BlobBackupExtension());
      case TReplacedFiles::Upgrade:
        return WithExtension(Kind == fkData    ? engine.DataUpgradeExtension()
                             : Kind == fkIndex ? engine.IndexUpgradeExtension()
                                               : engine.BlobUpgradeExtension());
      case TReplacedFiles::Delete:
        break;
    }
    return Deleted(Kind);
  }
  std::string IndexCopy() const { return PendingIndexCopyFileName(FDataFileName); }
  // Every name a swap or its finishing leaves beside the table when a kill cuts it short.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const TFileKind kind : SWAP_ORDER) {
      for (size_t tag = 0; tag < REPLACED_TAGS.size(); ++tag) {
        names.push_back(Waiting(kind, static_cast<TReplacedFiles>(tag)));
      }
      names.push_back(Copy(kind));
      names.push_back(Deleted(kind));
      names.push_back(Incoming(kind));
    }
    return names;
  }

  bool Exists(const std::string& Name) const {
    return GetDataEngine()->FileExists(Name, FInMemory, false);
  }
  int64_t Size(const std::string& Name) const {
    TEngineFile file;
    Prepare(file, Name);
    file.SetReadOnly(true);
    file.OpenFile();
    return file.GetSize();
  }
  void Move(const std::string& From, const std::string& To) const {
    Step(TSwapStep::Move);
    TEngineFile file;
    Prepare(file, From);
    file.RenameFile(To);
  }
  void Delete(const std::string& Name) const {
    Step(TSwapStep::Delete);
    TEngineFile file;
    Prepare(file, Name);
    file.DeleteFile();
  }
  void DeleteIfThere(const std::string& Name) const {
    if (Exists(Name)) Delete(Name);
  }
  // The file's contents through to the disk.
  void SyncFile(const std::string& Name) const {
    if (FInMemory) return;
    Step(TSwapStep::Sync);
    TEngineFile file;
    Prepare(file, Name);
    file.OpenFile();
    file.Flush();
  }
  // The folder's names through to the disk.
  void SyncFolder() const {
    if (FInMemory) return;
    Step(TSwapStep::Sync);
    if (!FlushOSFolder(ExtractFolder(FDataFileName))) {
      RaiseEngineError(ZELTIM_WRITEERR, {.TableName = FDataFileName});
    }
  }
  // A file of length 0 under Name: the mark of a kind the new set lacks.
  void MakeEmpty(const std::string& Name) const {
    Step(TSwapStep::Move);
    TEngineFile file;
    Prepare(file, Name);
    file.CreateFile();
  }
  // Source's bytes into a new file Target, written through to the disk.
  void CopyFile(const std::string& Source, bool SourceInMemory, const std::string& Target) const {
    TEngineFile from;
    from.SetInMemory(SourceInMemory);
    from.SetFileName(Source);
    from.SetReadOnly(true);
    from.OpenFile();
    TEngineFile to;
    Prepare(to, Target);
    Step(TSwapStep::Move);
    to.CreateFile();
    std::vector<uint8_t> chunk(COPY_CHUNK);
    for (;;) {
      const int32_t read = from.Read(chunk.data(), COPY_CHUNK, true);
      if (read <= 0) break;
      to.Write(chunk.data(), read);
    }
    if (!FInMemory) {
      Step(TSwapStep::Sync);
      to.Flush();
    }
  }

 private:
  static std::string ExtractFolder(const std::string& Name) {
    const size_t slash = Name.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : Name.substr(0, slash + 1);
  }
  std::string WithExtension(const std::string& Extension) const {
    return ForceFileExt(FDataFileName, GetDataEngine()->DataExtension(), Extension);
  }
  static const std::string& Extension(TFileKind Kind) {
    const TDataEngine& engine = *GetDataEngine();
    return Kind == fkData    ? engine.DataExtension()
           : Kind == fkIndex ? engine.IndexExtension()
                             : engine.BlobExtension();
  }
  void Prepare(TEngineFile& File, const std::string& Name) const {
    File.SetInMemory(FInMemory);
    File.SetFileName(Name);
  }

  bool FInMemory;
  std::string FDataFileName;
};

std::string DataFileOf(TDataDirectory& Directory, const std::string& TableName) {
  const std::string& extension = GetDataEngine()->DataExtension();
  return ForceFileExt(Directory.Directory() + TableName, extension, extension);
}

// Fails with 11013 when any process holds the file open.
void CheckNotInUse(const TSwapFiles& Files, const std::string& Name) {
  if (!Files.Exists(Name)) return;
  TEngineFile probe;
  probe.SetInMemory(Files.InMemory());
  probe.SetFileName(Name);
  probe.SetExclusive(true);
  probe.OpenFile();
}

// The renames a completion made, in order, so that a failure can take them back.
using TMoves = std::vector<std::pair<std::string, std::string>>;

// Completes the swap whose waiting data file is there, tagged with Replaced, noting each rename
// in Done when given.
void CompleteSwap(const TSwapFiles& Files, TReplacedFiles Replaced, TMoves* Done = nullptr) {
  const auto move = [&](const std::string& From, const std::string& To) {
    Files.Move(From, To);
    if (Done != nullptr) Done->emplace_back(From, To);
  };
  for (const TFileKind kind : SWAP_ORDER) {
    const std::string waiting = Files.Waiting(kind, Replaced);
    if (!Files.Exists(waiting)) continue;
    // While its waiting file is there, the file under the table's name is the old one.
    const std::string current = Files.Current(kind);
    if (Files.Exists(current)) {
      const std::string kept = Files.Kept(kind, Replaced);
      Files.DeleteIfThere(kept);
      move(current, kept);
    }
    if (Files.Size(waiting) == 0) {
      Files.Delete(waiting);
    } else {
      move(waiting, current);
    }
  }
  Files.SyncFolder();
}

// Finishes a swap a kill cut short and removes every leftover, but for the files of Keep (the
// new set a swap is about to bring in, written beside the table under the incoming names).
void FinishFiles(const TSwapFiles& Files, const TTableFileNames* Keep = nullptr) {
  for (size_t tag = 0; tag < REPLACED_TAGS.size(); ++tag) {
    const auto replaced = static_cast<TReplacedFiles>(tag);
    if (Files.Exists(Files.Waiting(fkData, replaced))) CompleteSwap(Files, replaced);
  }
  // What is left of a swap that never completed its set, or of one that completed.
  for (const std::string& leftover : Files.Leftovers()) {
    if (Keep != nullptr &&
        (leftover == Keep->Data || leftover == Keep->Index || leftover == Keep->Blob)) {
      continue;
    }
    Files.DeleteIfThere(leftover);
  }
  const std::string indexCopy = Files.IndexCopy();
  if (Files.Exists(indexCopy)) {
    // The rebuild the copy protected did not finish: the index file goes back to it.
    const std::string index = Files.Current(fkIndex);
    Files.DeleteIfThere(index);
    Files.Move(indexCopy, index);
    Files.SyncFolder();
  }
}

// Brings one new file beside the table under Target, its contents on the disk.
void BringIn(const TSwapFiles& Files, const std::string& Source, bool SourceInMemory,
             const std::string& Target, const std::string& CopyName) {
  if (SourceInMemory == Files.InMemory()) {
    Files.SyncFile(Source);
    try {
      Files.Move(Source, Target);
      return;
    } catch (const EZELTIMEngineError& E) {
      // Another file system: copied below.
      if (E.ErrorCode() != ZELTIM_OSENOTSAM) throw;
    }
  }
  Files.DeleteIfThere(CopyName);
  Files.CopyFile(Source, SourceInMemory, CopyName);
  Files.Move(CopyName, Target);
  TEngineFile source;
  source.SetInMemory(SourceInMemory);
  source.SetFileName(Source);
  source.DeleteFile();
}

// Runs a clean-up step of a failed swap; one that fails leaves the rest to the next open, and
// the failure that stopped the swap is the one reported.
template <typename TStep>
void Quietly(TStep&& Step) noexcept {
  try {
    Step();
  } catch (...) {
  }
}

// Removes the waiting set and the copies of a swap that is given up.
void RemoveWaitingSet(const TSwapFiles& Files, TReplacedFiles Replaced) {
  for (const TFileKind kind : SWAP_ORDER) {
    Quietly([&] { Files.DeleteIfThere(Files.Waiting(kind, Replaced)); });
    Quietly([&] { Files.DeleteIfThere(Files.Copy(kind)); });
  }
}

// Takes back the renames of a completion, the last first, so that each name is free again when
// its file returns, and then gives the new set up. A rename that cannot be taken back stops
// there: the waiting data file, or the new one in place, then makes the next open complete the
// swap instead, and the table is whole as new.
void PutBack(const TSwapFiles& Files, const TMoves& Done, TReplacedFiles Replaced) {
  try {
    for (auto move = Done.rbegin(); move != Done.rend(); ++move) {
      Files.Move(move->second, move->first);
    }
  } catch (...) {
    return;
  }
  RemoveWaitingSet(Files, Replaced);
  Quietly([&] { Files.SyncFolder(); });
}

// Brings the new set beside the table under the waiting names, the data file last: once its
// waiting name is on the disk the set is complete.
void BringInSet(const TSwapFiles& Files, const TTableFileNames& NewFiles, bool NewInMemory,
                TReplacedFiles Replaced) {
  for (const TFileKind kind : SWAP_ORDER) {
    const std::string& source = kind == fkData    ? NewFiles.Data
                                : kind == fkIndex ? NewFiles.Index
                                                  : NewFiles.Blob;
    const std::string waiting = Files.Waiting(kind, Replaced);
    if (kind == fkData) {
      // Every other waiting name on the disk before the one that marks the set complete.
      Files.SyncFolder();
      BringIn(Files, source, NewInMemory, waiting, Files.Copy(kind));
      Files.SyncFolder();
    } else if (!source.empty()) {
      BringIn(Files, source, NewInMemory, waiting, Files.Copy(kind));
    } else if (Files.Exists(Files.Current(kind))) {
      Files.MakeEmpty(waiting);
    }
  }
}

// Every table's new set is brought in before the first completes its swap, so that a failure
// in either stage can leave every table as it was; a kill leaves each table whole, as it was
// or with its new set, table by table.
void Swap(const std::vector<TSwapFiles>& Files, const std::vector<TTableFileNames>& NewFiles,
          bool NewInMemory, TReplacedFiles Replaced) {
  for (const TSwapFiles& table : Files) {
    for (const TFileKind kind : SWAP_ORDER) CheckNotInUse(table, table.Current(kind));
  }
  for (size_t i = 0; i < Files.size(); ++i) FinishFiles(Files[i], &NewFiles[i]);

  size_t broughtIn = 0;
  try {
    for (; broughtIn < Files.size(); ++broughtIn) {
      BringInSet(Files[broughtIn], NewFiles[broughtIn], NewInMemory, Replaced);
    }
  } catch (...) {
    for (size_t i = 0; i <= broughtIn && i < Files.size(); ++i) {
      RemoveWaitingSet(Files[i], Replaced);
    }
    throw;
  }
  std::vector<TMoves> done(Files.size());
  try {
    for (size_t i = 0; i < Files.size(); ++i) CompleteSwap(Files[i], Replaced, &done[i]);
  } catch (...) {
    for (size_t i = 0; i < Files.size(); ++i) PutBack(Files[i], done[i], Replaced);
    throw;
  }
  for (const TSwapFiles& table : Files) FinishFiles(table);
}

}  // namespace

void SetSwapStepHook(TSwapStepHook Hook) { GSwapStepHook = Hook; }

std::string PendingIndexCopyFileName(const std::string& DataFileName) {
  const TDataEngine& engine = *GetDataEngine();
  return ForceFileExt(DataFileName, engine.DataExtension(), engine.IndexBackupExtension()) + "~";
}

bool TableSwapPending(bool InMemory, const std::string& DataFileName) {
  const TSwapFiles files(InMemory, DataFileName);
  // Every open asks, and nearly always none is there: the names are looked for together, in
  // one reading of the folder.
  std::vector<std::string> names = files.Leftovers();
  names.push_back(files.IndexCopy());
  return GetDataEngine()->AnyFileExists(names, InMemory);
}

void FinishSwapOfFiles(bool InMemory, const std::string& DataFileName) {
  FinishFiles(TSwapFiles(InMemory, DataFileName));
}

void FinishTableFileSetSwap(TDataDirectory& Directory, const std::string& TableName) {
  TTableFilesLock lock(Directory.Locks(), true);
  FinishSwapOfFiles(Directory.InMemory(), DataFileOf(Directory, TableName));
  lock.Release();
}

void FinishWaitingSwapsInFolder(TDataDirectory& Directory) {
  // A killed process takes its in-memory files with it.
  if (Directory.InMemory() || Directory.ReadOnly()) return;
  const std::string& extension = GetDataEngine()->DataExtension();
  std::vector<std::string> waiting;
  GetDataEngine()->GetFileNames(false, Directory.Directory() + "*" + extension + "~*", false, true,
                                waiting);
  for (const std::string& name : waiting) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    try {
      FinishPendingTableFileSetSwap(Directory, name.substr(0, dot));
    } catch (...) {
      // The open of that table finishes it, or tells what stops it.
    }
  }
}

void FinishPendingTableFileSetSwap(TDataDirectory& Directory, const std::string& TableName) {
  // The folder is looked at first: the lock file is opened only when something waits.
  if (!TableSwapPending(Directory.InMemory(), DataFileOf(Directory, TableName)) ||
      Directory.ReadOnly()) {
    return;
  }
  FinishTableFileSetSwap(Directory, TableName);
}

void SwapTableFileSet(TDataDirectory& Directory, const std::string& TableName,
                      const TTableFileNames& NewFiles, TReplacedFiles Replaced) {
  TTableFilesLock lock(Directory.Locks(), true);
  SwapTableFileSets(Directory, {{TableName, NewFiles}}, Replaced, lock);
  lock.Release();
}

void SwapTableFileSets(TDataDirectory& Directory, const std::vector<TTableFileSet>& Sets,
                       TReplacedFiles Replaced, const TTableFilesLock& /*Held*/) {
  std::vector<TSwapFiles> files;
  std::vector<TTableFileNames> newFiles;
  for (const TTableFileSet& set : Sets) {
    Directory.CheckNotReadOnly(set.TableName);
    files.emplace_back(Directory.InMemory(), DataFileOf(Directory, set.TableName));
    newFiles.push_back(set.NewFiles);
  }
  // New files come from a directory of the same session: in memory when the table is, since
  // a table in memory is rebuilt in memory.
  Swap(files, newFiles, Directory.InMemory(), Replaced);
}

TTableFileNames IncomingTableFiles(TDataDirectory& Directory, const std::string& TableName,
                                   bool WithBlob) {
  const TSwapFiles files(Directory.InMemory(), DataFileOf(Directory, TableName));
  return {files.Incoming(fkData), files.Incoming(fkIndex),
          WithBlob ? files.Incoming(fkBlob) : std::string()};
}

TTableFilesLock::TTableFilesLock(TDataDirectoryLocks& Locks, bool Write)
    : FLocks(Locks), FWrite(Write) {
  if (FWrite) {
    FLocks.WriteLockTableFiles();
  } else {
    FLocks.ReadLockTableFiles();
  }
  FListing.emplace();
}

TTableFilesLock::~TTableFilesLock() {
  if (!FHeld) return;
  try {
    Release();
  } catch (...) {
    // Only reached while another error is on its way; the lock goes with the lock file.
  }
}

void TTableFilesLock::Release() {
  FListing.reset();
  FHeld = false;
  if (FWrite) {
    FLocks.WriteUnlockTableFiles();
  } else {
    FLocks.ReadUnlockTableFiles();
  }
}

}  // namespace zeltim
