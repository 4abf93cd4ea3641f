// The events the engine instance raises for the engine's hooks, record triggers, record
// errors, transaction and SQL triggers. The Sender of every one is the engine instance; the
// session, database and record arguments are the wrappers the bridges make for the engine's
// own objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/engine/sql_statement_types.h"
#include "platform/db/types/data_action.h"
#include "platform/db/variants/variant.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

// The signatures below use these classes only through pointers, so declarations are enough here; a
// handler that calls their members includes their headers. The engine carries the instance as
// untyped client data, and the bridges cast it straight back to this type, so that pointer must be
// a TZELTIMEngineInstance.
class TZELTIMEngineInstance;
// Kept by the engine session once made, so later events of the same session get the same wrapper.
// A handler borrows it and must not use it after that session has gone.
class TZELTIMSession;
// Kept by the engine's directory but owned by the session wrapper, so a stored pointer goes stale
// as soon as either of them is freed.
class TZELTIMDatabase;
// One object serves a cursor for as long as it is open, so a handler must not hold on to it past
// the cursor's closing.
class TZELTIMRecord;
// The collection stays with the place that calls the function and is loaded again for each call,
// so its values hold only while the handler runs. The handler's Result starts as Null, and leaving
// it so gives the engine no result. A value of another type is converted to the function's
// declared one, and a failed conversion also gives none. Text of more than 512 bytes for a string
// function skips the conversion: 600 bytes are handed over as 601, with the terminator.
class TZELTIMParams;

// OutData and OutBuffer are std::malloc blocks: the engine frees them with std::free.
using TCryptoInitEvent = std::function<void(TZELTIMEngineInstance* Sender, const void* Key,
                                            int32_t KeyLen, void*& OutData, int32_t& OutDataBytes)>;
using TEncryptBlockEvent =
    std::function<void(TZELTIMEngineInstance* Sender, void* Data, void* BlockBuffer)>;
using TDecryptBlockEvent =
    std::function<void(TZELTIMEngineInstance* Sender, void* Data, void* BlockBuffer)>;
using TCryptoResetEvent = std::function<void(TZELTIMEngineInstance* Sender, void* Data)>;
using TCompressEvent =
    std::function<void(TZELTIMEngineInstance* Sender, const void* InBuffer, int32_t InBytes,
                       uint8_t Level, void*& OutBuffer, int32_t& OutBytes)>;
using TDecompressEvent = std::function<void(TZELTIMEngineInstance* Sender, const void* InBuffer,
                                            int32_t InBytes, void*& OutBuffer, int32_t& OutBytes)>;
using TTextIndexFilterEvent =
    std::function<void(TZELTIMEngineInstance* Sender, const std::string& TableName,
                       const std::string& FieldName, std::string& TextToIndex)>;
using TTextIndexTokenFilterEvent = std::function<void(
    TZELTIMEngineInstance* Sender, const std::string& TableName, const std::string& FieldName,
    const std::string& TextIndexToken, bool& Include)>;
using TCustomFunctionEvent =
    std::function<void(TZELTIMEngineInstance* Sender, const std::string& FunctionName,
                       TZELTIMParams* FunctionParams, zplat::TVariant& Result)>;

using TTriggerEvent = std::function<void(
    TZELTIMEngineInstance* Sender, TZELTIMSession* TriggerSession, TZELTIMDatabase* TriggerDatabase,
    const std::string& TableName, TZELTIMRecord* CurrentRecord)>;
using TErrorEvent = std::function<void(TZELTIMEngineInstance* Sender, TZELTIMSession* ErrorSession,
                                       TZELTIMDatabase* ErrorDatabase, const std::string& TableName,
                                       TZELTIMRecord* CurrentRecord, const zplat::Exception& E,
                                       zplat::TDataAction& Action)>;
using TStartTransactionTriggerEvent =
    std::function<void(TZELTIMEngineInstance* Sender, TZELTIMSession* TriggerSession,
                       TZELTIMDatabase* TriggerDatabase, const zplat::TStringList& Tables)>;
using TEndTransactionTriggerEvent =
    std::function<void(TZELTIMEngineInstance* Sender, TZELTIMSession* TriggerSession,
                       TZELTIMDatabase* TriggerDatabase)>;
using TSQLTriggerEvent =
    std::function<void(TZELTIMEngineInstance* Sender, TZELTIMSession* TriggerSession,
                       TZELTIMDatabase* TriggerDatabase, TSQLStatementType StatementType,
                       const std::string& SQL, double ExecutionTime, int32_t RowsAffected)>;

}  // namespace zeltim
