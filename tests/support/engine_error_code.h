// Reads the numbered engine failure an action raises, so that tests expecting an error code
// share one way of catching it.
#pragma once

#include <cstdint>

#include "engine/storage/engine/engine_exception.h"

namespace zeltim::test {

// The code of the engine error Action raised; 0 when it raised none. Any other exception
// passes on to fail the test.
template <typename TAction>
uint16_t ErrorCodeOf(TAction&& Action) {
  try {
    Action();
  } catch (const EZELTIMEngineError& E) {
    return E.ErrorCode();
  }
  return 0;
}

}  // namespace zeltim::test
