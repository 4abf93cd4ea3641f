// Putting a complete new set of a table's files in place of its old ones so that a process
// killed at any moment leaves the old table or the new one whole, and finishing such a swap
// when a crash interrupted it. Opening a table finishes a swap it finds half done first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/os/os_services.h"

namespace zeltim {

class TDataDirectory;
class TDataDirectoryLocks;
class TTableFilesLock;

// The files of a table by full name; an empty name means the set has no such file (a table
// without BLOB fields has no BLOB file).
struct TTableFileNames {
  std::string Data;
  std::string Index;
  std::string Blob;
};

// What becomes of the table's old files.
enum class TReplacedFiles {
  Backup,   // kept under the backup extensions, earlier backups replaced
  Upgrade,  // kept under the upgrade extensions, earlier copies replaced
  Delete,   // deleted once the new files are in place; earlier backups stay
};

// The swap works in two stages. First the new files are brought beside the table under
// waiting names (copied there when they live on another file system), each written through
// to the disk, the data file last: once the waiting data file's name is on the disk the new
// set is complete. Then, index and BLOB file first and data file last, each old file goes to
// its kept name and the waiting one takes its place; the old files to be deleted go last.
// A waiting file of length 0 stands for a kind of file the new set lacks, whose old file is
// moved away all the same. The waiting names carry what becomes of the old files, so that
// finishing after a crash keeps them as the swap would have.
//
// Moves NewFiles into the place of TableName's files in Directory under the table list's
// write lock. 11013 before anything moves when the table is open anywhere. A failure leaves
// the table as it was: before the new set is complete what was brought in is removed, after it
// the renames made are taken back (one that cannot be leaves the swap for the next open to
// complete).
void SwapTableFileSet(TDataDirectory& Directory, const std::string& TableName,
                      const TTableFileNames& NewFiles, TReplacedFiles Replaced);

// One table's new set in a swap of several.
struct TTableFileSet {
  std::string TableName;
  TTableFileNames NewFiles;
};

// The swap of several tables at once, by a caller that holds the table list's write lock
// (Held): every table is checked before anything moves, every new set brought in before the
// first table's swap completes, and a failure leaves every table as it was. A kill leaves
// each table whole, as it was or with its new set, table by table.
void SwapTableFileSets(TDataDirectory& Directory, const std::vector<TTableFileSet>& Sets,
                       TReplacedFiles Replaced, const TTableFilesLock& Held);

// The names under which a caller that makes a new set in the table's own folder (a restore)
// writes it, each file complete and on the disk before the swap: the swap takes them as they
// are, and the next open removes them when a kill leaves them behind.
TTableFileNames IncomingTableFiles(TDataDirectory& Directory, const std::string& TableName,
                                   bool WithBlob);

// Under the table list's write lock: a waiting new data file completes the swap it belongs
// to; waiting files without one are the remains of a swap that never completed its set and
// are removed, as are incoming files, copies and old files whose deletion was cut short; an
// index copy under
// PendingIndexCopyFileName is put back over the index file. Nothing happens when none is
// there.
void FinishTableFileSetSwap(TDataDirectory& Directory, const std::string& TableName);

// The same, only when TableSwapPending finds something to do and the directory may be
// written: what every use of a closed table by its name does first (a look at whether it
// exists, the read of its header for a delete, a rename or the information calls, a
// creation that must not put a table under a name whose swap waits), as an open does, so
// that each meets the table the last swap made.
void FinishPendingTableFileSetSwap(TDataDirectory& Directory, const std::string& TableName);

// FinishPendingTableFileSetSwap for every table of Directory whose data file waits under a
// swap's name, so that a list of the directory's tables holds each table a kill cut short in
// its swap. One that cannot be finished now is left to its open.
void FinishWaitingSwapsInFolder(TDataDirectory& Directory);

// The same on the files of a table whose data file is DataFileName, by a caller that holds
// the write lock already.
void FinishSwapOfFiles(bool InMemory, const std::string& DataFileName);

// Whether a swap waits to be finished, an index copy to be put back, or any file a killed swap
// left to be removed, for the table whose data file is DataFileName: the test every open makes
// under its read slot.
bool TableSwapPending(bool InMemory, const std::string& DataFileName);

// The name under which an index rebuild keeps a copy of the index file of the table whose
// data file is DataFileName; the copy takes this name only once it is complete and on the
// disk.
std::string PendingIndexCopyFileName(const std::string& DataFileName);

// The steps of a swap and of its finishing that change the disk, for tests that stop a
// process at each one: called before every move, delete and flush to disk.
enum class TSwapStep : uint8_t { Move, Delete, Sync };
using TSwapStepHook = void (*)(TSwapStep Step);
void SetSwapStepHook(TSwapStepHook Hook);

// The table list's read slot (Write false) or write lock for a scope. While it is held no swap
// can move the table's files, so the look-ups made under it share one reading of each folder.
class TTableFilesLock {
 public:
  TTableFilesLock(TDataDirectoryLocks& Locks, bool Write);
  ~TTableFilesLock();
  TTableFilesLock(const TTableFilesLock&) = delete;
  TTableFilesLock& operator=(const TTableFilesLock&) = delete;
  // Gives the lock back now, raising when that fails.
  void Release();

 private:
  TDataDirectoryLocks& FLocks;
  bool FWrite;
  bool FHeld = true;
  std::optional<TFolderListingScope> FListing;
};

}  // namespace zeltim
