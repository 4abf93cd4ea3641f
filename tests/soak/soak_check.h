// The soak's checks of the table while no worker runs: no lock left in the lock file, the
// rows equal to what the logs allow, every index in key order, and verification clean,
// after a repair when it was not.
#pragma once

#include <cstdint>
#include <string>

#include "tests/soak/soak_log.h"

namespace zeltim::soak {

struct TCheckResult {
  bool NeededRepair = false;
  bool CorruptLeft = false;  // not clean even after the repair
  bool LockLeft = false;
  int64_t RowsDiffering = 0;  // after the repair, when one ran
  int64_t Rows = 0;
  std::string Report;
};

// Whether any byte of the folder's lock file is locked by anyone.
bool LockFileHasLocks(const std::string& Folder);

// Checks the soak table in Folder against Expected; repairs it when it does not verify clean
// or cannot be read. Opens its own session and closes everything again.
TCheckResult CheckTable(const std::string& Folder, const TExpectedTable& Expected);

}  // namespace zeltim::soak
