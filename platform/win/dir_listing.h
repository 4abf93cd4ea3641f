// An open folder listing held by a guard, so every path out of a folder walk closes it.
#pragma once

#include <dirent.h>

#include <memory>

namespace zplat {

struct TDirCloser {
  void operator()(DIR* Dir) const { closedir(Dir); }
};

using TDirListing = std::unique_ptr<DIR, TDirCloser>;

}  // namespace zplat
