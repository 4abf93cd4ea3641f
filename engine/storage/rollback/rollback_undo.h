// Taking back a flush that a killed process left unfinished: the old bytes of its rollback file
// written back, last first, the files cut to their old lengths and the data header's stamp
// raised, so that every process that cached the table drops what it cached.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/rollback/rollback_image.h"

namespace zeltim {

struct TUnfinishedFlush {
  std::string RollbackName;
  // The data, index and BLOB files' names.
  std::array<std::string, ROLLBACK_FILE_KINDS> FileNames;
  // False when this process may not write the table: it then reports the unfinished change.
  bool MayWrite = true;
  bool ForceBufferFlush = false;
  // While the rollback file is held by a living writer (or another process's undo).
  int32_t LockRetries = 0;
  int32_t LockWait = 0;
  // The names errors carry.
  TErrorContext Names;
};

// Takes back the unfinished flush Flush names, if there is one; true when the table's files
// were changed, with NewStamp (when given) set to the data header's stamp now. A flush whose
// writer still holds its rollback file is waited for with the retries given, then the lock
// error raised; one this process may not take back raises ZELTIM_UNFINISHEDCHANGE. A kill in
// here leaves the rollback file for the next one: playing it again gives the same files.
bool TakeBackUnfinishedFlush(const TUnfinishedFlush& Flush, int32_t* NewStamp = nullptr);

}  // namespace zeltim
