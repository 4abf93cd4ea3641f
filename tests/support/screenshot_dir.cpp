// The screenshot folder found from the running program's own path.
#include "tests/support/screenshot_dir.h"

#include <filesystem>

namespace zeltim::test {

std::string ScreenshotDir() {
  const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe");
  return (Program.parent_path() / "screenshots").string();
}

}  // namespace zeltim::test
