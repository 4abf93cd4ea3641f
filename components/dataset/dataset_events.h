// The event types through which a dataset passes on the engine's reports of its long
// operations: progress, stepped progress, log lines and the question whether data may be lost.
// Texts arrive in UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/engine/report_callbacks.h"

namespace zplat {
class TDataSet;
}

namespace zeltim {

using TDataSetProgressEvent = std::function<void(zplat::TDataSet* Sender, uint16_t PercentDone)>;
using TDataSetSteppedProgressEvent =
    std::function<void(zplat::TDataSet* Sender, const std::string& Step, uint16_t PercentDone)>;
using TDataSetLogEvent = std::function<void(zplat::TDataSet* Sender, const std::string& Message)>;
// Clearing Continue abandons the operation; setting StopAsking accepts every further loss.
using TDataLostEvent =
    std::function<void(zplat::TDataSet* Sender, TDataLossCause Cause,
                       const std::string& ContextInfo, bool& Continue, bool& StopAsking)>;

}  // namespace zeltim
