// EZELTIMEngineError, the one exception through which every numbered engine failure reaches
// its caller, with the code, the message "ZELTIM Engine Error # <code> <text>" (UTF-8) and a
// copy of the failure's context.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace zeltim {

class TDataEngine;

class EZELTIMEngineError : public zplat::EDatabaseError {
 public:
  // Builds the exception from the engine's last-error record; the caller holds the engine's
  // error section while the record is read.
  EZELTIMEngineError(uint16_t ErrorCode, const TDataEngine& Engine);

  uint16_t ErrorCode() const { return FErrorCode; }
  int32_t OSErrorCode() const { return FOSErrorCode; }
  int32_t SocketErrorCode() const { return FSocketErrorCode; }
  const std::string& ErrorRemoteName() const { return FErrorRemoteName; }
  const std::string& ErrorUserName() const { return FErrorUserName; }
  const std::string& ErrorDatabaseName() const { return FErrorDatabaseName; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  const std::string& ErrorFieldName() const { return FErrorFieldName; }
  const std::string& ErrorIndexName() const { return FErrorIndexName; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const std::string& ErrorProcedureName() const { return FErrorProcedureName; }
  const std::string& ErrorEventName() const { return FErrorEventName; }
  int32_t ErrorLine() const { return FErrorLine; }
  int32_t ErrorColumn() const { return FErrorColumn; }
  // The engine's 8-bit text of the code (at most 254 characters), as the message carries it.
  const std::string& ErrorText() const { return FErrorText; }

 private:
  uint16_t FErrorCode = 0;
  int32_t FOSErrorCode = 0;
  int32_t FSocketErrorCode = 0;
  std::string FErrorRemoteName;
  std::string FErrorUserName;
  std::string FErrorDatabaseName;
  std::string FErrorTableName;
  std::string FErrorFieldName;
  std::string FErrorIndexName;
  std::string FErrorMessage;
  std::string FErrorProcedureName;
  std::string FErrorEventName;
  int32_t FErrorLine = 0;
  int32_t FErrorColumn = 0;
  std::string FErrorText;
};

// Raises the engine exception for ErrorCode from the engine's last-error record.
[[noreturn]] void RaiseEngineException(uint16_t ErrorCode);

}  // namespace zeltim
