#include "platform/win/os_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/win/file_names.h"
#include "platform/win/folder_listing.h"

namespace zplat {

bool FolderCreate(std::string_view Name) {
  std::string path;
  // An entry found in another case gives its own spelling, so that mkdir meets it.
  if (!SystemPathOf(Name, path)) return false;
  if (mkdir(path.c_str(), 0700) != 0) return false;
  NoteNameMade(path);
  return true;
}

bool FolderRemove(std::string_view Name) {
  std::string path;
  if (!SystemPathOf(Name, path)) return false;
  if (rmdir(path.c_str()) != 0) return false;
  NoteNameRemoved(path);
  return true;
}

}  // namespace zplat
