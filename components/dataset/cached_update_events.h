// The event a dataset raises when a change kept in its cached updates fails to reach the
// table: the kind of change the engine was making and the handler's answer, which tells the
// engine to raise the failure, stop silently, try the record again or go on with the next.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "platform/db/types/data_action.h"

namespace zplat {
class TDataSet;
}

namespace zeltim {

class TZELTIMRecord;

// The engine's kind of change: a record it appends (one the table never had), changes or
// deletes.
enum class TUpdateType { utInsert, utUpdate, utDelete };

// CurrentRecord is the failing record as a record object; Action starts as uaFail.
using TCachedUpdateErrorEvent = std::function<void(
    zplat::TDataSet* Sender, TZELTIMRecord* CurrentRecord, const std::exception& E,
    TUpdateType UpdateType, zplat::TUpdateAction& Action)>;

}  // namespace zeltim
