// Where the tests keep the pictures of windows and report pages for a person to look at: a
// folder beside the test program, so its path is known at run time and no compiled file
// carries the build folder's name.
#pragma once

#include <string>

namespace zeltim::test {

// "<folder of the running test program>/screenshots", without creating it.
std::string ScreenshotDir();

}  // namespace zeltim::test
