#include "app/main_window/folder_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win/code_page.h"
#include "platform/win/os_file.h"

namespace korvadin {

namespace {

struct TEntry {
  std::string Path;
  bool Folder = false;
};

// The entries of Folder but "." and ".."; a folder that cannot be opened raises.
std::vector<TEntry> ListFolder(const std::string& Folder) {
  DIR* dir = opendir(Folder.c_str());
  if (dir == nullptr) {
    throw EInOutError("Klasör açılamadı: " + Folder + " (" + std::strerror(errno) + ")");
  }
  std::vector<TEntry> entries;
  while (dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    TEntry entry;
    entry.Path = Folder + "/" + name;
    struct stat info {};
    // lstat: a link is an entry of its own, whatever it points to.
    entry.Folder = lstat(entry.Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return entries;
}

void DeleteTree(const std::string& Folder) {
  const std::vector<TEntry> entries = ListFolder(Folder);
  for (const TEntry& entry : entries)
    if (entry.Folder) DeleteTree(entry.Path);
  for (const TEntry& entry : entries) {
    if (entry.Folder) continue;
    struct stat info {};
    if (lstat(entry.Path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      unlink(entry.Path.c_str());
    } else {
      // Refuses read-only files and files held open elsewhere; those stay.
      // The platform's file calls take names in the engine's code page, like the engine's
      // own paths; a name the code page cannot hold is not found and stays.
      zplat::FileDelete(zplat::Utf8ToAnsi(entry.Path));
    }
  }
  rmdir(Folder.c_str());
}

}  // namespace

void DeleteFolderTree(const std::string& Folder) {
  std::string folder = Folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  DeleteTree(folder);
}

}  // namespace korvadin
