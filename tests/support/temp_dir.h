// A fresh temporary folder for one test, removed with everything in it afterwards. In the test
// programs that switch the table census on, the tables left in the folder are checked first
// and whatever is wrong with them fails the test.
#pragma once

#include <string>

namespace zeltim::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The folder, ending in "/".
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FPath + Name; }

  // For a test that leaves damaged tables on purpose: no census of this folder.
  void SkipTableCensus() { FCensus = false; }

 private:
  std::string FPath;
  bool FCensus = true;
};

}  // namespace zeltim::test
