// The temporary location where an operation that rebuilds a table (optimising,
// restructuring, upgrading) builds the new files beside the old table: opened in the
// cursor's session for the operation's duration and closed by the guard.
#pragma once

#include <optional>

#include "engine/storage/tables/temp_workspace.h"

namespace zeltim {

class TDataCursor;
class TDataDirectory;

class TTempLocation {
 public:
  // The in-memory database for a table in memory; else a folder of this process's own
  // (temp_workspace.h) made for the operation in the table's own folder when the engine's
  // TempTablesInDataDirectory setting is on, else in the session's private directory. A
  // process killed on the way leaves that folder to be removed by the next start there.
  explicit TTempLocation(TDataCursor& Cursor);
  // Closes the directory, then removes the folder with whatever the operation left in it.
  ~TTempLocation();
  TTempLocation(const TTempLocation&) = delete;
  TTempLocation& operator=(const TTempLocation&) = delete;

  TDataDirectory& Directory() const { return *FDirectory; }

 private:
  std::optional<TTempWorkspace> FWorkspace;
  TDataDirectory* FDirectory = nullptr;
};

}  // namespace zeltim
