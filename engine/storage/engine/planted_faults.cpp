#include "engine/storage/engine/planted_faults.h"

#ifndef NDEBUG
#include <cstdlib>
#include <cstring>

namespace zeltim {

const char* PlantedFaultName(TPlantedFault Fault) {
  switch (Fault) {
    case TPlantedFault::CursorNeverRefreshes:
      return "cursor-never-refreshes";
    case TPlantedFault::IndexKeyLeftOut:
      return "index-key-left-out";
    case TPlantedFault::TransactionRowEarly:
      return "transaction-row-early";
  }
  return "";
}

bool FaultPlanted(TPlantedFault Fault) {
  // Read once: the environment does not change under a running process's feet.
  static const char* const planted = std::getenv("ZELTIM_PLANTED_FAULT");
  return planted != nullptr && std::strcmp(planted, PlantedFaultName(Fault)) == 0;
}

}  // namespace zeltim
#endif
