// The procedure types of the reports of long operations (a cursor's maintenance, a
// directory's backup): stepped progress, log lines, progress and the question whether data
// may be lost. Each is installed with a client object that is passed back first on every call.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim {

using pSteppedProgressCallback = void (*)(void* ClientData, const std::string& Step,
                                          uint16_t PercentDone);
using pLogCallback = void (*)(void* ClientData, const std::string& LogMessage);
using pProgressCallback = void (*)(void* ClientData, uint16_t PercentDone);
// Cause is a TDataLossCause; ContextInfo names the index or field. The callee clears Continue
// to abandon the operation and sets StopAsking to accept every further loss silently.
using pDataLostCallback = void (*)(void* ClientData, uint8_t Cause, const std::string& ContextInfo,
                                   bool& Continue, bool& StopAsking);

enum TDataLossCause : uint8_t {
  dlUnknown = 0,
  dlKeyViolation = 1,
  dlValidityCheckFail = 2,
  dlFieldDeletion = 3,
  dlFieldConversion = 4,
};

}  // namespace zeltim
