// Holds an engine file's shared section across a seek and the transfer after it, so that no
// other user of the same shared file object moves the position in between.
#pragma once

#include "engine/storage/files/engine_file.h"

namespace zeltim {

class TFileSectionGuard {
 public:
  explicit TFileSectionGuard(TEngineFile& File) : FFile(File) { FFile.LockFile(); }
  ~TFileSectionGuard() { FFile.UnlockFile(); }
  TFileSectionGuard(const TFileSectionGuard&) = delete;
  TFileSectionGuard& operator=(const TFileSectionGuard&) = delete;

 private:
  TEngineFile& FFile;
};

}  // namespace zeltim
