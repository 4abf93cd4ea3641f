// Holds every writer out of a period's folder: a transaction over the whole folder, taken on
// a database of a session of its own, so it covers the tables of every process, including
// those this process opened elsewhere. It is only a lock: nothing is written under it, and
// it ends by a rollback.
#pragma once

#include <memory>
#include <string>

namespace zeltim {
class TZELTIMDatabase;
class TZELTIMSession;
}  // namespace zeltim

namespace korvadin {

class TPeriodWriteBarrier {
 public:
  // Raises the engine's error when the folder cannot be opened or another process holds a
  // transaction or a write there past the engine's lock retries.
  explicit TPeriodWriteBarrier(const std::string& Folder);
  ~TPeriodWriteBarrier();
  TPeriodWriteBarrier(const TPeriodWriteBarrier&) = delete;
  TPeriodWriteBarrier& operator=(const TPeriodWriteBarrier&) = delete;

 private:
  void Release() noexcept;

  std::unique_ptr<zeltim::TZELTIMSession> FSession;
  std::unique_ptr<zeltim::TZELTIMDatabase> FDatabase;
};

}  // namespace korvadin
