/*
 * Keeps one process-wide map from handle number to entry, guarded by a reader/writer lock.
 * Registering and removing take the lock exclusively, while a lookup moves its shared lock into
 * the returned reference, so neither can proceed until the outstanding references are gone. A
 * thread must therefore drop its own reference before it registers or unregisters.
 */
#include "platform/win/os_file_table.h"

#include <cerrno>
#include <memory>
#include <unordered_map>

namespace zplat {
namespace {

struct TOSFileTable {
  std::shared_mutex Section;
  std::unordered_map<int32_t, std::unique_ptr<TOSFileEntry>> Entries;
  int32_t LastHandle = 0;
};

TOSFileTable& Table() {
  static TOSFileTable table;
  return table;
}

}  // namespace

int32_t RegisterOSFile(int Descriptor, bool WriteAccess) {
  auto entry = std::make_unique<TOSFileEntry>();
  entry->Descriptor = Descriptor;
  entry->WriteAccess = WriteAccess;
  TOSFileTable& table = Table();
  std::unique_lock guard(table.Section);
  // After INT32_MAX the count restarts at 1, so numbers of handles still open have to be skipped.
  do {
    table.LastHandle = table.LastHandle == INT32_MAX ? 1 : table.LastHandle + 1;
  } while (table.Entries.contains(table.LastHandle));
  table.Entries.emplace(table.LastHandle, std::move(entry));
  return table.LastHandle;
}

TOSFileRef FindOSFile(int32_t Handle) {
  TOSFileTable& table = Table();
  std::shared_lock guard(table.Section);
  auto it = table.Entries.find(Handle);
  if (it == table.Entries.end()) {
    errno = EBADF;
    return TOSFileRef({}, nullptr);
  }
  return TOSFileRef(std::move(guard), it->second.get());
}

int UnregisterOSFile(int32_t Handle) {
  TOSFileTable& table = Table();
  std::unique_lock guard(table.Section);
  auto it = table.Entries.find(Handle);
  if (it == table.Entries.end()) {
    errno = EBADF;
    return -1;
  }
  // Read before the erase destroys the entry.
  const int descriptor = it->second->Descriptor;
  table.Entries.erase(it);
  return descriptor;
}

}  // namespace zplat
