// A fresh temporary folder for one test, removed with everything in it afterwards.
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

 private:
  std::string FPath;
};

}  // namespace zeltim::test
