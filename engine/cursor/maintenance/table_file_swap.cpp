// Swapping a table's files for the maintenance operations: the storage engine's crash-safe
// swap, which table opening shares for finishing one a crash cut short.
#include "engine/cursor/maintenance/table_file_swap.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

void SwapTableFiles(TDataDirectory& Directory, const std::string& TableName,
                    const TTableFileNames& NewFiles, TReplacedFiles Replaced) {
  SwapTableFileSet(Directory, TableName, NewFiles, Replaced);
}

void FinishTableFileSwap(TDataDirectory& Directory, const std::string& TableName) {
  FinishTableFileSetSwap(Directory, TableName);
}

std::string PendingIndexCopyName(const TDataDirectory& Directory, const std::string& TableName) {
  const std::string& extension = GetDataEngine()->DataExtension();
  return PendingIndexCopyFileName(
      ForceFileExt(Directory.Directory() + TableName, extension, extension));
}

}  // namespace zeltim
