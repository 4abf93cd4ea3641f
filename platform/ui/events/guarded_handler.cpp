#include "platform/ui/events/guarded_handler.h"

#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/dialog_service.h"

namespace zplat {

bool RunGuarded(const std::function<void()>& Handler) {
  try {
    Handler();
    return true;
  } catch (const EAbort&) {
  } catch (const std::exception& Error) {
    // The error box itself must not throw out of the event loop either.
    try {
      ShowErrorBox(Error.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      ShowErrorBox("Unknown error");
    } catch (...) {
    }
  }
  return false;
}

}  // namespace zplat
