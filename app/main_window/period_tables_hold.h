// Every table of a period's folder opened exclusively, on a session of its own, while a period
// is deleted: it tells whether another program works in the period, and keeps every other
// program out of the tables until the hold ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace zeltim {
class TZELTIMDatabase;
class TZELTIMSession;
class TZELTIMTable;
}  // namespace zeltim

namespace korvadin {

// Another program has a table of the period open; the message names the table.
class EPeriodInUse : public zplat::Exception {
 public:
  using zplat::Exception::Exception;
};

class TPeriodTablesHold {
 public:
  // Opens every table of Folder (ending in "/") exclusively. Raises EPeriodInUse when another
  // program, or another part of this one, has one of them open; other failures pass on as
  // the engine raised them. Nothing stays held after a failure.
  explicit TPeriodTablesHold(const std::string& Folder);
  ~TPeriodTablesHold();
  TPeriodTablesHold(const TPeriodTablesHold&) = delete;
  TPeriodTablesHold& operator=(const TPeriodTablesHold&) = delete;

 private:
  void Release() noexcept;

  std::unique_ptr<zeltim::TZELTIMSession> FSession;
  std::unique_ptr<zeltim::TZELTIMDatabase> FDatabase;
  std::vector<std::unique_ptr<zeltim::TZELTIMTable>> FTables;
};

}  // namespace korvadin
