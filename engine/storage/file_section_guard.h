// Holds the shared file object's section of an engine file for one scope, so that a seek and
// the transfer after it are not split by another user of the same file object.
#pragma once

#include "engine/storage/engine_file.h"

namespace zeltim {

class TFileSection {
 public:
  explicit TFileSection(TEngineFile& File) : FFile(File) { FFile.LockFile(); }
  ~TFileSection() { FFile.UnlockFile(); }
  TFileSection(const TFileSection&) = delete;
  TFileSection& operator=(const TFileSection&) = delete;

 private:
  TEngineFile& FFile;
};

}  // namespace zeltim
