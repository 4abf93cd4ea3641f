#include "engine/storage/text/folder_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "engine/storage/text/path_routines.h"
#include "engine/storage/values/date_part_text.h"
#include "platform/win/file_names.h"
#include "platform/win/locale_text.h"

namespace zeltim {
namespace {

std::string WithoutTrailingDelimiters(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// Whether both names lead to existing folders that are not one folder of the system: then
// their canonical names differ too, and two looks at the disk answer what resolving both
// names in full would.
bool DistinctExistingFolders(std::string_view A, std::string_view B) {
  std::string path;
  struct stat a, b;
  if (!zplat::SystemPathAndStatOf(A, path, a) || !S_ISDIR(a.st_mode)) return false;
  if (!zplat::SystemPathAndStatOf(B, path, b) || !S_ISDIR(b.st_mode)) return false;
  return a.st_dev != b.st_dev || a.st_ino != b.st_ino;
}

}  // namespace

std::string CanonicalFolderName(std::string_view Folder) {
  const std::string_view text = TrimText(Folder);
  if (text.empty()) return {};
  std::string system;
  if (!zplat::SystemPathOf(text, system)) {
    // A name that cannot be a path still has to compare equal to itself.
    return WithoutTrailingDelimiters(ForwardToBackslashes(text));
  }
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(fs::path(system), error);
  if (error) path = fs::path(system);
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) canonical = path.lexically_normal();
  return WithoutTrailingDelimiters(canonical.generic_string());
}

bool SameFolder(std::string_view A, std::string_view B) {
  // One spelling names one folder: only different spellings need the system's look.
  const std::string_view a = TrimText(A);
  const std::string_view b = TrimText(B);
  if (a == b) return true;
  if (DistinctExistingFolders(a, b)) return false;
  return CanonicalFolderName(A) == CanonicalFolderName(B);
}

bool SameMemoryFolder(std::string_view A, std::string_view B) {
  return zplat::CompareNoCase(StripTrailingBackslashes(ForwardToBackslashes(A)),
                              StripTrailingBackslashes(ForwardToBackslashes(B))) == 0;
}

}  // namespace zeltim
