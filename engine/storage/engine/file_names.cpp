// Names from the open-file registry: the files of a folder matching a mask, and fresh names
// for temporary files.
#include <cstdlib>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/text/wildcard_match.h"

namespace zeltim {

void TDataEngine::GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath,
                               bool IncludeExtensions, std::vector<std::string>& List) {
  List.clear();
  if (!IsMemory) {
    // The operating system lists the names without their folder.
    ListFileNames(List, DirMask, IncludeExtensions);
    return;
  }
  std::lock_guard guard(FMemoryFileListSection);
  for (const auto& file : FMemoryFileList) {
    const std::string& fullName = file->FileName();
    if (!MatchWildcard(fullName, DirMask, false, "", false)) continue;
    size_t split = fullName.size();
    while (split > 0 && !IsPathDelimiter(fullName[split - 1])) --split;
    const std::string folder = IncludePath ? AddTrailingBackslash(fullName.substr(0, split)) : "";
    const std::string name = fullName.substr(split);
    List.push_back(folder + (IncludeExtensions ? name : RemoveFileExt(name)));
  }
}

std::string TDataEngine::GetTempFileName(const std::string& TempDirectory,
                                         const std::string& Extension, bool IsMemory,
                                         bool IsHidden) {
  const std::string prefix =
      std::to_string(std::llabs(static_cast<long long>(CurrentThreadNumber()))).substr(0, 5);
  const std::string folder = AddTrailingBackslash(TempDirectory);
  // The counter is 16-bit; when every name it can form is taken there is no name to give.
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    std::string name = folder + prefix + std::to_string(n) + Extension;
    if (!FileExists(name, IsMemory, IsHidden)) return name;
  }
  return {};
}

}  // namespace zeltim
