// The progress callback of whole-file copies: the client object, the name of the file being
// copied and the percentage done (0 first, 100 at the end).
#pragma once

#include <cstdint>
#include <string>

namespace zeltim {

using pCopyFileCallback = void (*)(void* ClientData, const std::string& FileName,
                                   uint8_t PercentDone);

}  // namespace zeltim
