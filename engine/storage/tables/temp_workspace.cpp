#include "engine/storage/tables/temp_workspace.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

constexpr const char* WORKSPACE_PREFIX = "zeltim-tmp-";
constexpr const char* MARK_EXTENSION = ".own";
// Names tried for one workspace: another process of the same id left some behind, at most.
constexpr int32_t NAME_ATTEMPTS = 1000;

// Whether Name (without folder) is "zeltim-tmp-<digits>-<digits>.own".
bool IsMarkName(const std::string& Name) {
  const std::string prefix = WORKSPACE_PREFIX;
  const std::string extension = MARK_EXTENSION;
  if (Name.size() <= prefix.size() + extension.size() || !Name.starts_with(prefix) ||
      !Name.ends_with(extension)) {
    return false;
  }
  const std::string middle =
      Name.substr(prefix.size(), Name.size() - prefix.size() - extension.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
  }
  return true;
}

// Removes the plain files in Folder, then Folder; whether it is gone.
bool RemoveWorkspaceFolder(const std::string& Folder) {
  std::vector<std::string> names;
  ListFileNames(names, Folder + "*", true);
  for (const std::string& name : names) DeleteOSFile(Folder + name);
  std::string folder = Folder;
  while (!folder.empty() && IsPathDelimiter(folder.back())) folder.pop_back();
  return RemoveOSFolder(folder) || errno == ENOENT;
}

// The workspace of the mark file Mark (full name), when its owner no longer runs: the folder
// and then the mark go, the mark held all the while so that no other process takes them for
// its own or removes them at the same time.
void RemoveIfDead(const std::string& Mark) {
  const TOSHandle held = OpenOSFile(Mark, false, true, false, false);
  // Held by its owner, or gone since the listing.
  if (held < 0) return;
  // A mark is empty: a file of that name with anything in it is someone else's.
  if (SeekOSFile(held, 0, 2) != 0) {
    CloseOSFile(held);
    return;
  }
  const std::string folder = Mark.substr(0, Mark.size() - std::string(MARK_EXTENSION).size());
  if (RemoveWorkspaceFolder(AddTrailingBackslash(folder))) DeleteHeldOSFile(held, Mark);
  CloseOSFile(held);
}

}  // namespace

TTempWorkspace::TTempWorkspace(const std::string& Parent) {
  const std::string parent = AddTrailingBackslash(Parent);
  RemoveDeadTempWorkspaces(parent);
  static std::atomic<uint32_t> counter{0};
  const std::string stem = parent + WORKSPACE_PREFIX + std::to_string(CurrentProcessNumber()) + "-";
  // Every name tried was taken, unless a failure of the system says otherwise.
  int error = EEXIST;
  for (int32_t attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = stem + std::to_string(counter++);
    const std::string markName = name + MARK_EXTENSION;
    // The mark is held before it has its name: no other process ever finds it unheld while
    // this one lives.
    const TOSHandle mark = CreateUnnamedOSFile(markName);
    if (mark < 0) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    if (!PublishOSFile(mark, markName)) {
      error = errno;
      CloseOSFile(mark);
      if (error == EEXIST) continue;
      break;
    }
    if (!CreateOSFolder(name)) {
      error = errno;
      DeleteHeldOSFile(mark, markName);
      CloseOSFile(mark);
      if (error == EEXIST) continue;
      break;
    }
    FMark = mark;
    FMarkName = markName;
    FFolder = AddTrailingBackslash(name);
    return;
  }
  if (error == EEXIST) RaiseEngineError(ZELTIM_OSEACCES, {.TableName = parent});
  errno = error;
  const auto code = static_cast<uint16_t>(GetDataEngine()->OSError());
  RaiseEngineError(code, {.TableName = parent});
}

TTempWorkspace::~TTempWorkspace() {
  if (RemoveWorkspaceFolder(FFolder)) DeleteHeldOSFile(FMark, FMarkName);
  // A workspace that could not be emptied keeps its mark; once this process has gone, a later
  // start on the folder removes it.
  CloseOSFile(FMark);
}

void RemoveDeadTempWorkspaces(const std::string& Parent) noexcept {
  try {
    const std::string parent = AddTrailingBackslash(Parent);
    std::vector<std::string> names;
    ListFileNames(names, parent + WORKSPACE_PREFIX + "*" + MARK_EXTENSION, true);
    for (const std::string& name : names) {
      if (IsMarkName(name)) RemoveIfDead(parent + name);
    }
  } catch (...) {
    // Clearing up is never the reason an operation fails; what stays is removed next time.
  }
}

void RemoveDeadTempWorkspacesOnce(const std::string& Parent) noexcept {
  try {
    static std::mutex section;
    static std::set<std::string> done;
    {
      std::lock_guard guard(section);
      if (!done.insert(AddTrailingBackslash(Parent)).second) return;
    }
    RemoveDeadTempWorkspaces(Parent);
  } catch (...) {
    // As above: a folder not cleared now is cleared at the next start.
  }
}

}  // namespace zeltim
