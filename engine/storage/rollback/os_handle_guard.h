// TOSHandleGuard: an open file handle of the platform layer, closed when it goes out of scope.
#pragma once

#include <utility>

#include "platform/win/os_file.h"

namespace zeltim {

class TOSHandleGuard {
 public:
  TOSHandleGuard() = default;
  explicit TOSHandleGuard(zplat::TOSHandle Handle) : FHandle(Handle) {}
  ~TOSHandleGuard() { Reset(); }
  TOSHandleGuard(const TOSHandleGuard&) = delete;
  TOSHandleGuard& operator=(const TOSHandleGuard&) = delete;
  // Other is left invalid, so only one of the two guards closes the handle.
  TOSHandleGuard(TOSHandleGuard&& Other) noexcept
      : FHandle(std::exchange(Other.FHandle, zplat::INVALID_OS_HANDLE)) {}
  TOSHandleGuard& operator=(TOSHandleGuard&& Other) noexcept {
    // Without this test a self-move would close the handle and leave the guard empty.
    if (this != &Other) {
      Reset();
      FHandle = std::exchange(Other.FHandle, zplat::INVALID_OS_HANDLE);
    }
    return *this;
  }
  zplat::TOSHandle Get() const { return FHandle; }
  bool Valid() const { return FHandle != zplat::INVALID_OS_HANDLE; }
  // Marking the handle invalid keeps a later Reset or the destructor from closing it twice, when
  // its value may already belong to another file.
  void Reset() noexcept {
    if (Valid()) zplat::FileClose(FHandle);
    FHandle = zplat::INVALID_OS_HANDLE;
  }

 private:
  zplat::TOSHandle FHandle = zplat::INVALID_OS_HANDLE;
};

}  // namespace zeltim
