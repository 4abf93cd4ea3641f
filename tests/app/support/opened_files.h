// Stands in for the desktop's opener while it exists: an "xdg-open" first on the PATH that
// notes what it is asked to open and ends with a chosen exit status, as the real one ends
// with 3 for a file type the desktop has no program for.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace korvadin::test {

class TOpenedFiles {
 public:
  explicit TOpenedFiles(int ExitStatus = 0);
  ~TOpenedFiles();
  TOpenedFiles(const TOpenedFiles&) = delete;
  TOpenedFiles& operator=(const TOpenedFiles&) = delete;

  // The files and addresses asked to be opened, in order, once every opener started so far
  // has ended and its outcome was handled.
  std::vector<std::string> Files();

 private:
  zeltim::test::TTempDir FDir;
  std::string FSavedPath;
};

}  // namespace korvadin::test
