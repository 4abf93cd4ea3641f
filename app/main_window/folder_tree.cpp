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

// Every entry below Folder, each folder's entries before the folder itself.
void ListTree(const std::string& Folder, std::vector<TEntry>& Entries) {
  for (TEntry& entry : ListFolder(Folder)) {
    if (entry.Folder) ListTree(entry.Path, Entries);
    Entries.push_back(std::move(entry));
  }
}

void RemoveEntry(const TEntry& Entry) {
  if (Entry.Folder) {
    rmdir(Entry.Path.c_str());
    return;
  }
  struct stat info {};
  if (lstat(Entry.Path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    unlink(Entry.Path.c_str());
  } else {
    // Refuses read-only files and files held open elsewhere; those stay.
    // The platform's file calls take names in the engine's code page, like the engine's
    // own paths; a name the code page cannot hold is not found and stays.
    zplat::FileDelete(zplat::Utf8ToAnsi(Entry.Path));
  }
}

std::string WithoutTrailingSlash(const std::string& Folder) {
  std::string folder = Folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void CheckFolderTree(const std::string& Folder) {
  std::vector<TEntry> entries;
  ListTree(WithoutTrailingSlash(Folder), entries);
}

void DeleteFolderTree(const std::string& Folder) {
  const std::string folder = WithoutTrailingSlash(Folder);
  // The whole tree is listed before anything goes, so a folder that cannot be listed stops
  // the deletion with the tree whole.
  std::vector<TEntry> entries;
  ListTree(folder, entries);
  for (const TEntry& entry : entries) RemoveEntry(entry);
  rmdir(folder.c_str());
}

}  // namespace korvadin
