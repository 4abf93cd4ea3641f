#include "platform/win/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/win/dir_listing.h"

namespace zplat {
namespace {

// A folder is known by its device and inode, so that two spellings of its path share one
// listing and a change made through either is entered in it.
struct TKeptListing {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::vector<std::string> Names;
};

struct TListingState {
  int Depth = 0;
  std::vector<TKeptListing> Listings;
};

thread_local TListingState GState;

bool FolderIdentity(const std::string& Folder, dev_t& Device, ino_t& Inode) {
  struct stat st;
  if (stat(Folder.empty() ? "." : Folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  Device = st.st_dev;
  Inode = st.st_ino;
  return true;
}

TKeptListing* FindListing(dev_t Device, ino_t Inode) {
  for (TKeptListing& listing : GState.Listings) {
    if (listing.Device == Device && listing.Inode == Inode) return &listing;
  }
  return nullptr;
}

// Reads the folder from the disk, "." and ".." left out.
bool ReadFolder(const std::string& Folder, const std::function<void(std::string_view)>& Visit) {
  TDirListing dir(opendir(Folder.empty() ? "." : Folder.c_str()));
  if (!dir) return false;
  while (dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") Visit(name);
  }
  return true;
}

// The kept listing of the folder of Path, and Path's last component; null outside a scope or
// when the folder was not listed in it.
TKeptListing* ListingOfPath(const std::string& Path, std::string& Leaf) {
  if (GState.Listings.empty()) return nullptr;
  const size_t slash = Path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : Path.substr(0, slash + 1);
  Leaf = slash == std::string::npos ? Path : Path.substr(slash + 1);
  dev_t device = 0;
  ino_t inode = 0;
  if (Leaf.empty() || !FolderIdentity(folder, device, inode)) return nullptr;
  return FindListing(device, inode);
}

}  // namespace

TFolderListingScope::TFolderListingScope() { ++GState.Depth; }

TFolderListingScope::~TFolderListingScope() {
  if (--GState.Depth == 0) GState.Listings.clear();
}

bool VisitFolderEntries(const std::string& Folder,
                        const std::function<void(std::string_view)>& Visit) {
  if (GState.Depth == 0) return ReadFolder(Folder, Visit);
  dev_t device = 0;
  ino_t inode = 0;
  if (!FolderIdentity(Folder, device, inode)) return false;
  TKeptListing* listing = FindListing(device, inode);
  if (listing == nullptr) {
    TKeptListing read{device, inode, {}};
    if (!ReadFolder(Folder, [&](std::string_view Name) { read.Names.emplace_back(Name); })) {
      return false;
    }
    GState.Listings.push_back(std::move(read));
    listing = &GState.Listings.back();
  }
  for (const std::string& name : listing->Names) Visit(name);
  return true;
}

bool VisitFolderEntriesOnDisk(const std::string& Folder,
                              const std::function<void(std::string_view)>& Visit) {
  return ReadFolder(Folder, Visit);
}

void NoteNameMade(const std::string& Path) {
  std::string leaf;
  TKeptListing* listing = ListingOfPath(Path, leaf);
  if (listing == nullptr) return;
  if (std::find(listing->Names.begin(), listing->Names.end(), leaf) == listing->Names.end()) {
    listing->Names.push_back(leaf);
  }
}

void NoteNameRemoved(const std::string& Path) {
  std::string leaf;
  if (TKeptListing* listing = ListingOfPath(Path, leaf)) std::erase(listing->Names, leaf);
}

}  // namespace zplat
