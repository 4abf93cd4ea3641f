// Faults a debugging build can plant on purpose, so that the soak shows it can catch them:
// each is a known way of losing or hiding rows, switched on for a whole process by the
// environment variable ZELTIM_PLANTED_FAULT naming it. Builds with NDEBUG (every optimised
// and release build) hold none of this: FaultPlanted is then a constant false.
#pragma once

namespace zeltim {

enum class TPlantedFault {
  CursorNeverRefreshes,  // a cursor never looks for others' changes, nor refreshes after them
  IndexKeyLeftOut,       // one append in a thousand leaves out its key of the last index
  TransactionRowEarly,   // a transaction's changes reach the files before its commit
};

#ifdef NDEBUG
constexpr bool FaultPlanted(TPlantedFault) { return false; }
#else
// The name ZELTIM_PLANTED_FAULT takes for the fault.
const char* PlantedFaultName(TPlantedFault Fault);
bool FaultPlanted(TPlantedFault Fault);
#endif

}  // namespace zeltim
