// The application's exception handler: where the framework sends an exception it must not let
// escape (a failing filter handler, a notification inside a destructor). Unset, it writes the
// message to the standard error stream; a silent abort (EAbort) is never shown.
#pragma once

#include <exception>
#include <functional>

namespace zplat {

class TComponent;

using TExceptionHandler = std::function<void(TComponent* Sender, const std::exception& E)>;

// Replaces the handler; an empty function restores the default.
void SetApplicationExceptionHandler(TExceptionHandler Handler);

// Hands the exception being caught to the handler; call it inside a catch block. It never
// throws: a failing handler is ignored.
void HandleException(TComponent* Sender);

}  // namespace zplat
