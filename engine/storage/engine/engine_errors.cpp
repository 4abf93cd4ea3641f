// Raising engine errors: the last-error record, the error texts with their placeholders
// filled, and the conversions between operating-system errors, exceptions and codes.
#include <cerrno>
#include <cstring>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/errors/error_texts.h"
#include "engine/storage/errors/os_error_map.h"

namespace zeltim {

namespace {
// Keeps one last-error record per engine and turns it into exceptions and readable texts. An
// operating-system error is first noted as pending by OSError; the next RaiseError moves it into
// the record, builds the exception from that and throws. The error section guards these steps, and
// the text is formatted while it is held.
constexpr size_t MAX_ERROR_TEXT = 254;
constexpr const char* UNKNOWN_ERROR_TEXT = "An unknown error occurred";
}  // namespace

void TDataEngine::RaiseError(uint16_t ErrorCode, const TErrorContext& Context) {
  std::unique_lock guard(FErrorSection);
  FLastError = Context;
  FLastErrorNumber = ErrorCode;
  FLastOSErrorNumber = FOSErrorNumber;
  FLastSocketErrorNumber = FSocketErrorNumber;
  // The pending numbers are used up here; otherwise a later, unrelated error would report them
  // again.
  FOSErrorNumber = 0;
  FSocketErrorNumber = 0;
  // The constructor copies the record, so it must run before the unlock; the throw comes after it,
  // so handlers run without the lock.
  EZELTIMEngineError error(ErrorCode, *this);
  guard.unlock();
  throw error;
}

// Uses the record as it stands, without changing it. The returned object is complete before the
// guard is released.
EZELTIMEngineError TDataEngine::BuildEngineException(uint16_t ErrorCode) {
  std::lock_guard guard(FErrorSection);
  return EZELTIMEngineError(ErrorCode, *this);
}

// Takes no lock itself; the exception constructor calls it with the error section already held.
std::string TDataEngine::GetErrorString(uint16_t ErrorCode) const {
  const TErrorText* entry = FindErrorText(ErrorCode);
  if (entry == nullptr || entry->Format.empty()) return UNKNOWN_ERROR_TEXT;

  std::string out;
  size_t next = 0;
  // Yields the value for the next listed placeholder, or an empty text once the list is used up.
  // The list decides which value appears, not the letter after the percent sign.
  auto take = [&]() -> std::string {
    if (next >= entry->Placeholders.size()) return {};
    switch (entry->Placeholders[next++]) {
      case TErrorPlaceholder::Table:
        return FLastError.TableName;
      case TErrorPlaceholder::Database:
        return FLastError.DatabaseName;
      case TErrorPlaceholder::Field:
        return FLastError.FieldName;
      case TErrorPlaceholder::Index:
        return FLastError.IndexName;
      case TErrorPlaceholder::Message:
        return FLastError.Message;
      case TErrorPlaceholder::Line:
        return std::to_string(static_cast<uint32_t>(FLastError.Line));
      case TErrorPlaceholder::Column:
        return std::to_string(static_cast<uint32_t>(FLastError.Column));
      case TErrorPlaceholder::OSError:
        return std::to_string(static_cast<uint32_t>(FLastOSErrorNumber));
    }
    return {};
  };
  const std::string_view format = entry->Format;
  for (size_t i = 0; i < format.size(); ++i) {
    // With OSError and Table listed, "Error %u in %s" becomes "Error 13 in orders" for error 13
    // and table orders. Any other percent sign is copied as it is.
    if (format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 's' || format[i + 1] == 'u')) {
      out += take();
      ++i;
    } else {
      out += format[i];
    }
  }
  if (out.size() > MAX_ERROR_TEXT) out.resize(MAX_ERROR_TEXT);
  return out;
}

// Msg needs room for 255 bytes: up to 254 of text and the terminating zero.
void TDataEngine::GetErrorString(uint16_t ErrorCode, char* Msg) const {
  std::string text = GetErrorString(ErrorCode);
  std::memcpy(Msg, text.data(), text.size());
  Msg[text.size()] = '\0';
}

std::string TDataEngine::TranslateErrorConstant(uint16_t Value) const {
  const TErrorText* entry = FindErrorText(Value);
  return entry ? std::string(entry->Constant) : std::string();
}

int32_t TDataEngine::OSError() {
  // Read before the lock is taken, since a library call in between may change errno.
  const int number = errno;
  std::lock_guard guard(FErrorSection);  // RaiseError reads and clears it under the section
  FOSErrorNumber = number;
  return OSErrorToEngineCode(number);
}

// Drops a pending number whose failure was dealt with, so that the next RaiseError does not report
// it.
void TDataEngine::ForgetOSError() {
  std::lock_guard guard(FErrorSection);
  FOSErrorNumber = 0;
}

uint16_t TDataEngine::ConvertExceptionToCode(const std::exception& E) const {
  if (const auto* engineError = dynamic_cast<const EZELTIMEngineError*>(&E)) {
    return engineError->ErrorCode();
  }
  return ZELTIM_OSUNKNOWN;
}

// The type behind an exception_ptr can only be examined by rethrowing it. E must not be null.
uint16_t TDataEngine::ConvertExceptionToCode(const std::exception_ptr& E) const {
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& caught) {
    return ConvertExceptionToCode(caught);
  } catch (...) {
    return ZELTIM_OSUNKNOWN;
  }
}

void RaiseEngineError(uint16_t ErrorCode, const TErrorContext& Context) {
  GetDataEngine()->RaiseError(ErrorCode, Context);
}

}  // namespace zeltim
