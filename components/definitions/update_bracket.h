// Running a change of definitions inside one update bracket of a collection, so that the
// collection hears of it once, also when the change fails half way.
#pragma once

#include "platform/db/collections/collection.h"

namespace zeltim {

// Runs Body between BeginUpdate and EndUpdate of Collection (none: just Body). EndUpdate
// announces the change, which may raise, so it is no destructor's work.
template <typename F>
void InUpdate(zplat::TCollection* Collection, F&& Body) {
  if (Collection) Collection->BeginUpdate();
  try {
    Body();
  } catch (...) {
    if (Collection) Collection->EndUpdate();
    throw;
  }
  if (Collection) Collection->EndUpdate();
}

}  // namespace zeltim
