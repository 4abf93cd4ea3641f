// Deleting a period's folder with everything in it: subfolders first, every entry (dot files
// too) removed by its full path, symbolic links removed as links and never followed, files
// another process holds or without write permission left in place.
#pragma once

#include <string>

#include "platform/rtl/exceptions.h"

namespace korvadin {

// A folder that could not be opened for listing; the message names it.
class EInOutError : public zplat::Exception {
 public:
  using zplat::Exception::Exception;
};

// Removes Folder and what it holds. A folder (Folder or one below it) that cannot be listed
// raises EInOutError before anything is removed. Files and folders that cannot be removed are
// skipped silently.
void DeleteFolderTree(const std::string& Folder);
// Raises EInOutError as DeleteFolderTree would, removing nothing.
void CheckFolderTree(const std::string& Folder);

}  // namespace korvadin
