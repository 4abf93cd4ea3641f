// The soak's checks of the table while no worker runs: no lock left in the lock file,
// verification clean and the census of the files clean as the workers left them, the rows equal
// to what the logs allow and every index in key order. A table that fails is repaired, so that
// the run can go on and count the rows it lost.
#pragma once

#include <cstdint>
#include <string>

#include "tests/soak/soak_log.h"

namespace zeltim::soak {

struct TCheckResult {
  bool NeededRepair = false;  // not clean as the workers left it: a failure
  bool CorruptLeft = false;   // not clean even after the repair
  bool LockLeft = false;
  int64_t RowsDiffering = 0;  // after the repair, when one ran
  int64_t Rows = 0;
  std::string Report;
};

// Whether any byte of the folder's lock file is locked by anyone.
bool LockFileHasLocks(const std::string& Folder);

// Checks the soak table in Folder against Expected; repairs it when it does not verify clean,
// fails the census or cannot be read. Opens its own session and closes everything again.
TCheckResult CheckTable(const std::string& Folder, const TExpectedTable& Expected);

}  // namespace zeltim::soak
