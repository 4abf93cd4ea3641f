/*
 * Routes the exception in flight to one process-wide handler, or to standard error when none is
 * set.
 */
#include "platform/db/components/exception_hook.h"

#include <iostream>

#include "platform/rtl/exceptions.h"

namespace zplat {
namespace {

TExceptionHandler& Handler() {
  static TExceptionHandler handler;
  return handler;
}

void Report(TComponent* Sender, const std::exception& E) {
  if (dynamic_cast<const EAbort*>(&E)) return;
  if (Handler()) {
    Handler()(Sender, E);
  } else {
    std::cerr << E.what() << '\n';
  }
}

}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler NewHandler) {
  Handler() = std::move(NewHandler);
}

void HandleException(TComponent* Sender) {
  try {
    try {
      // Rethrows what the caller is catching to recover its type; with no exception in flight this
      // would end in std::terminate.
      throw;
    } catch (const std::exception& e) {
      Report(Sender, e);
    } catch (...) {
      Report(Sender, Exception("Unknown exception"));
    }
  } catch (...) {
  }
}

}  // namespace zplat
