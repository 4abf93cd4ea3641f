// A process's own folder inside a shared folder of temporary files, where an operation that
// rebuilds a table makes its new files and a session its statements' results, and the removal
// of such folders left behind by processes that no longer run (killed in the middle of an
// optimise or a SELECT, say).
#pragma once

#include <string>

#include "engine/storage/os/os_services.h"

namespace zeltim {

// The folder "<parent>zeltim-tmp-<pid>-<n>/" is marked as a live process's own by the file
// "<parent>zeltim-tmp-<pid>-<n>.own" beside it, an empty file the owner holds exclusively from
// before it has its name until the folder is gone. A process id alone can come back after
// its process ends; the hold goes with the process, so a later process that can take the
// file knows its owner is gone, and only then removes the folder and the file.
class TTempWorkspace {
 public:
  // Removes what dead processes left in Parent, then makes a new folder of this process's own
  // there (11013 when no free name is found, the operating-system error of the folder
  // otherwise).
  explicit TTempWorkspace(const std::string& Parent);
  // Removes the plain files in the folder, the folder and its mark.
  ~TTempWorkspace();
  TTempWorkspace(const TTempWorkspace&) = delete;
  TTempWorkspace& operator=(const TTempWorkspace&) = delete;

  // The folder, ending in a delimiter.
  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
  std::string FMarkName;
  TOSHandle FMark = INVALID_OS_HANDLE;
};

// Removes from Parent every workspace folder (with the plain files in it) whose owner no
// longer runs, and its mark; workspaces of live processes and every other entry stay. A
// folder that holds anything else keeps its mark, so that it is looked at again next time.
// Never raises: a folder that cannot be read or emptied is left.
void RemoveDeadTempWorkspaces(const std::string& Parent) noexcept;

// RemoveDeadTempWorkspaces once per process for each folder: for the start of a session on a
// folder of temporary files.
void RemoveDeadTempWorkspacesOnce(const std::string& Parent) noexcept;

}  // namespace zeltim
