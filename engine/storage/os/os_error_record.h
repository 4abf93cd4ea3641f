// The narrow interface through which file objects report a refused system call to their
// owner, the engine object, which keeps the system's error number for the engine error that
// is raised about it later. File objects need nothing else of their owner.
#pragma once

#include <cstdint>

namespace zeltim {

class TOSErrorRecord {
 public:
  virtual ~TOSErrorRecord() = default;
  // Records errno as the pending system error and answers the engine error code it maps to.
  virtual int32_t OSError() = 0;
};

}  // namespace zeltim
