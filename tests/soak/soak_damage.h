// The soak's damage pass: copies of the table with random bytes flipped or a file cut short
// are opened, read, changed, verified and repaired, each in a process of its own, so that a
// crash, a hang or a sanitizer report shows as that process's end. Rows the damage did not
// touch must come through the repair with their values, memos and BLOBs whose chains it did
// not touch byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim::soak {

struct TDamageFigures {
  int64_t Cases = 0;
  int64_t HeaderRefused = 0;  // repair refused a data file whose header the damage hit
  int64_t RowsLost = 0;       // rows the damage did not touch, missing or changed after the repair
  // A crash, a hang, a repair that refused other damage, or a repaired table that is not
  // clean.
  int64_t Faults = 0;
};

// Damages copies of the soak table in Source inside Work for about Seconds.
void RunDamage(const std::string& Self, const std::string& Source, const std::string& Work,
               double Seconds, TDamageFigures& Figures);

// The child's part for one case: works on the damaged table in Folder and writes the rows
// that remain to rows.txt there. Its exit code tells the parent how it went.
int RunDamageCase(const std::string& Folder);

}  // namespace zeltim::soak
