// The soak's parent: starts the worker processes (this program again, told which worker to
// be), kills writers at random moments and starts new ones while the others go on, stops them
// all for the periodic checks, and keeps the figures.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zeltim::soak {

struct TSoakFigures {
  int32_t Processes = 0;
  int64_t Operations = 0;
  int64_t ReaderPasses = 0;
  int64_t RowsSeenByReaders = 0;
  int64_t FailedWrites = 0;  // changes refused whole by a failed write
  double Seconds = 0;
  int64_t Kills = 0;
  int64_t ChecksNotValid = 0;  // checks that found the table needing repair: each a failure
  int64_t RecordsLost = 0;
  int64_t CorruptTablesLeft = 0;
  int64_t Faults = 0;  // workers that failed, locks left, hangs
  // Kills per kind of moment, and those of them followed by a check that found the table
  // needing repair.
  std::map<std::string, std::pair<int64_t, int64_t>> KillMoments;
};

// Starts this program (Self) again in a child with Arguments; the child's process id.
pid_t StartSelf(const std::string& Self, const std::vector<std::string>& Arguments);

// Runs the contention phase (no kills) for ContentionSeconds, the crash phase for CrashSeconds
// and the full-disk phase (writes fail, nothing is killed) for FullDiskSeconds on a new table
// in Folder (ending in "/"). Self is this program's path.
void RunSoak(const std::string& Self, const std::string& Folder, double ContentionSeconds,
             double CrashSeconds, double FullDiskSeconds, TSoakFigures& Figures);

}  // namespace zeltim::soak
