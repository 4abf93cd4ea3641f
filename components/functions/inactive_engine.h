// Custom function declarations reach the engine only when it activates, so they may change
// only while it is inactive: the one check every change of the function collections makes.
#pragma once

namespace zeltim {

// "Cannot perform this operation when the engine is active" while the engine object is
// initialised.
void RequireInactiveEngine();

}  // namespace zeltim
