#include "engine/storage/engine/engine_exception.h"

#include "engine/storage/engine/data_engine.h"
#include "platform/win/code_page.h"

namespace zeltim {

EZELTIMEngineError::EZELTIMEngineError(uint16_t ErrorCode, const TDataEngine& Engine)
    : FErrorCode(ErrorCode),
      FOSErrorCode(Engine.LastOSErrorNumber()),
      FSocketErrorCode(Engine.LastSocketErrorNumber()),
      FErrorRemoteName(Engine.LastErrorRemoteName()),
      FErrorUserName(Engine.LastErrorUserName()),
      FErrorDatabaseName(Engine.LastErrorDatabaseName()),
      FErrorTableName(Engine.LastErrorTableName()),
      FErrorFieldName(Engine.LastErrorFieldName()),
      FErrorIndexName(Engine.LastErrorIndexName()),
      FErrorMessage(Engine.LastErrorMessage()),
      FErrorProcedureName(Engine.LastErrorProcedureName()),
      FErrorEventName(Engine.LastErrorEventName()),
      FErrorLine(Engine.LastErrorLine()),
      FErrorColumn(Engine.LastErrorColumn()),
      FErrorText(Engine.GetErrorString(ErrorCode)) {
  SetMessage("ZELTIM Engine Error # " + std::to_string(ErrorCode) + " " +
             zplat::AnsiToUtf8(FErrorText));
}

void RaiseEngineException(uint16_t ErrorCode) {
  // The exception is built while the record is guarded and thrown after the guard is gone,
  // so no lock is held while it travels.
  throw GetDataEngine()->BuildEngineException(ErrorCode);
}

}  // namespace zeltim
