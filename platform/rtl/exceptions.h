// Exception classes of the run-time library that the engine and the dataset layer build on:
// the root `Exception`, the database error every engine failure derives from, the silent
// abort, the conversion error and the arithmetic error. Messages are held as UTF-8 so what() can be
// shown as it is.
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

// Arithmetic whose exact result its type cannot hold: an integer or currency result out of
// range, a floating-point overflow, or a value that is not a number where one is needed.
// The floating-point exception of the platform; expression evaluation passes it to its caller.
class EArithmeticError : public Exception {
 public:
  using Exception::Exception;
};

// An object of another class than the one an operation needs ("Invalid class typecast").
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// The messages it carries.
inline constexpr const char* SIntegerOverflow = "Integer overflow";
inline constexpr const char* SFloatingPointOverflow = "Floating point overflow";
inline constexpr const char* SInvalidFloatingPointOperation = "Invalid floating point operation";

}  // namespace zplat
