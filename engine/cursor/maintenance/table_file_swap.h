// Putting a complete new set of table files in the place of a table's old ones, as
// optimising, restructuring and upgrading a table end, and finishing a swap that a crash
// left half done. The new files are closed and complete when the swap starts; the table is
// closed in this process.
#pragma once

#include <string>

#include "engine/storage/tables/table_swap.h"

namespace zeltim {

class TDataDirectory;

// TTableFileNames (the files of a table by full name, an empty name for a file the set
// lacks) and TReplacedFiles (what becomes of the old files) are the storage engine's, which
// finishes a half-done swap whenever it opens a table (table_swap.h).

// Moves NewFiles into the place of TableName's files in Directory so that a process killed
// at any moment leaves the old table or the new one whole; 11013, nothing moved, when the
// table is open anywhere.
void SwapTableFiles(TDataDirectory& Directory, const std::string& TableName,
                    const TTableFileNames& NewFiles, TReplacedFiles Replaced);

// Finishes a swap of TableName's files that a crash interrupted, leaving the old table or
// the new one whole; does nothing when none is pending.
void FinishTableFileSwap(TDataDirectory& Directory, const std::string& TableName);

// The name under which an index rebuild keeps a copy of TableName's index file beside the
// table until the rebuilt index is flushed; FinishTableFileSwap puts a copy found under it
// back over the index file, since the rebuild it protected did not finish. The copy must be
// complete and on the disk before it takes this name (written under another name first).
std::string PendingIndexCopyName(const TDataDirectory& Directory, const std::string& TableName);

}  // namespace zeltim
