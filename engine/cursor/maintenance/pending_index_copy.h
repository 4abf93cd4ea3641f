// The copy of a table's index file kept beside the table while an operation rewrites its
// indexes in place (adding, dropping or rebuilding indexes): under the name an open of the
// table recognises, so that a process killed before the new index is on the disk leaves the
// old index file to be put back (table_file_swap.h).
#pragma once

#include <functional>
#include <string>

namespace zeltim {

class TDataCursor;
class TDataDirectory;

// The name under which the engine once wrote the copy until it was whole and on the disk: a
// file found under it was never put to use. The copy is now written without a name instead.
std::string PartialIndexCopyName(const TDataDirectory& Directory, const std::string& TableName);

class TPendingIndexCopy {
 public:
  // Copies the index file of the cursor's open table, which the caller has flushed, and gives
  // the copy its name once it is whole and on the disk.
  explicit TPendingIndexCopy(TDataCursor& Cursor);
  // Without Finish or Remove the copy goes (an operation that failed has put it back first).
  ~TPendingIndexCopy();
  TPendingIndexCopy(const TPendingIndexCopy&) = delete;
  TPendingIndexCopy& operator=(const TPendingIndexCopy&) = delete;

  // Copies the index file back from the copy; the cursor's buffers, the cache and the header
  // in memory are of the index that was replaced, and are read again.
  void PutBack();
  // The new index is on the disk: the copy goes, or becomes the table's index backup.
  void Finish(bool KeepAsBackup);
  void Remove();

 private:
  TDataCursor& FCursor;
  std::string FName;
  std::string FBackupName;
  bool FInMemory;
  bool FDone = false;
};

// Runs Change, which rewrites indexes of the cursor's open table in place, with a pending
// copy of the index file: when Change answers true the new index is flushed through to the
// disk and the copy goes; when it answers false or raises, the index file is put back from
// the copy first. Whether the change was kept. A table that goes with its process (a
// temporary one, or one in memory) has nothing for a later open to mend: it is not flushed
// through to the disk, and a change that never answers false (Stoppable false) makes no copy.
bool ChangeIndexesWithCopy(TDataCursor& Cursor, bool Stoppable,
                           const std::function<bool()>& Change);

}  // namespace zeltim
