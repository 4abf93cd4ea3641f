// Putting a complete new set of table files in the place of a table's old ones, as
// optimising, restructuring and upgrading a table end, and finishing a swap that a crash
// left half done. The new files are closed and complete when the swap starts; the table is
// closed in this process.
#pragma once

#include <string>

namespace zeltim {

class TDataDirectory;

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

// Moves NewFiles into the place of TableName's files in Directory.
void SwapTableFiles(TDataDirectory& Directory, const std::string& TableName,
                    const TTableFileNames& NewFiles, TReplacedFiles Replaced);

// Finishes a swap of TableName's files that a crash interrupted, leaving the old table or
// the new one whole; does nothing when none is pending.
void FinishTableFileSwap(TDataDirectory& Directory, const std::string& TableName);

// The name under which an index rebuild keeps a copy of TableName's index file beside the
// table until the rebuilt index is flushed; FinishTableFileSwap puts a copy found under it
// back over the index file, since the rebuild it protected did not finish.
std::string PendingIndexCopyName(const TDataDirectory& Directory, const std::string& TableName);

}  // namespace zeltim
