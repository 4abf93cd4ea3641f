// Maps an operating-system error number (errno) to the engine's error code, the way the
// engine reports file and lock failures.
#pragma once

#include <cstdint>

namespace zeltim {

int32_t OSErrorToEngineCode(int ErrorNumber);

}  // namespace zeltim
