// Reads the message of the database error an action raises, so that tests expecting the
// framework's or a component's refusal share one way of catching it.
#pragma once

#include <string>

#include "platform/rtl/exceptions.h"

namespace zeltim::test {

// The message of the database error Action raised; empty when it raised none. Any other
// exception passes on to fail the test.
template <typename TAction>
std::string DatabaseErrorOf(TAction&& Action) {
  try {
    Action();
  } catch (const zplat::EDatabaseError& E) {
    return E.what();
  }
  return {};
}

}  // namespace zeltim::test
