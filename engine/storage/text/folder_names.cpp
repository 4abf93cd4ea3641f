#include "engine/storage/text/folder_names.h"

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
  if (TrimText(A) == TrimText(B)) return true;
  return CanonicalFolderName(A) == CanonicalFolderName(B);
}

bool SameMemoryFolder(std::string_view A, std::string_view B) {
  return zplat::CompareNoCase(StripTrailingBackslashes(ForwardToBackslashes(A)),
                              StripTrailingBackslashes(ForwardToBackslashes(B))) == 0;
}

}  // namespace zeltim
