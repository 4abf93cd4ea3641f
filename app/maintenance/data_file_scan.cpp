#include "app/maintenance/data_file_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/data/data_layout.h"
#include "platform/rtl/text_compare.h"
#include "platform/win/code_page.h"
#include "platform/win/file_names.h"

namespace korvadin {

namespace {

namespace fs = std::filesystem;

// Names ignoring case, as the Windows file search returned them; names that differ only in
// case (possible here) keep a fixed order by their bytes.
bool NameBefore(const std::string& A, const std::string& B) {
  const int order = zplat::CompareText(A, B);
  return order != 0 ? order < 0 : A < B;
}

bool IsAttachmentFolder(const std::string& Name) {
  for (const char* folder : ATTACHMENT_FOLDER_NAMES)
    if (zplat::SameFileNameIgnoringCase(Name, folder)) return true;
  return false;
}

}  // namespace

void CollectDataFiles(const std::string& Folder, const std::string& Mask,
                      std::vector<std::string>& List) {
  const std::string folder = Folder.empty() || Folder.back() == '/' ? Folder : Folder + '/';
  const std::string mask = zplat::Utf8ToAnsi(Mask);

  std::vector<std::string> files, folders;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind_error;
    // A link to a folder counts as neither: it is not followed, and it is no table file.
    if (it->is_symlink(kind_error) && it->is_directory(kind_error)) continue;
    if (it->is_directory(kind_error)) {
      if (name[0] != '.' && !IsAttachmentFolder(name)) folders.push_back(name);
    } else if (it->is_regular_file(kind_error) &&
               zplat::MatchesFileMask(zplat::Utf8ToAnsi(name), mask)) {
      // Only regular files: a pipe or a device named like a table would hang or harm the run.
      files.push_back(name);
    }
  }
  std::sort(files.begin(), files.end(), NameBefore);
  std::sort(folders.begin(), folders.end(), NameBefore);
  for (const std::string& name : files) List.push_back(folder + name);
  for (const std::string& name : folders) CollectDataFiles(folder + name + '/', Mask, List);
}

}  // namespace korvadin
