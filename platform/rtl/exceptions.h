// Exception classes of the run-time library that the engine and the dataset layer build on:
// the root `Exception`, the database error every engine failure derives from, and the
// silent abort. Messages are held as UTF-8 so what() can be shown as it is.
#pragma once

#include <exception>
#include <string>

namespace zplat {

class Exception : public std::exception {
 public:
  explicit Exception(std::string Message = {}) : FMessage(std::move(Message)) {}
  ~Exception() override = default;

  const char* what() const noexcept override { return FMessage.c_str(); }

  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string Value) { FMessage = std::move(Value); }

 private:
  std::string FMessage;
};

// A failure reported by the dataset layer or the engine below it.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Ends an operation without an error box: callers treat it as a silent cancel.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// A text that is no valid number, date, time or boolean, and similar conversions.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace zplat
