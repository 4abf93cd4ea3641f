// The owner of the process's one engine object. The dataset components create it with their
// engine component at start-up; until they exist, the first call to EngineInstance() does.
#pragma once

#include <memory>

namespace zeltim {

class TDataEngine;

class TZELTIMEngineInstance {
 public:
  TZELTIMEngineInstance();
  ~TZELTIMEngineInstance();
  TZELTIMEngineInstance(const TZELTIMEngineInstance&) = delete;
  TZELTIMEngineInstance& operator=(const TZELTIMEngineInstance&) = delete;

  TDataEngine* Handle() const { return FHandle.get(); }

 private:
  std::unique_ptr<TDataEngine> FHandle;
};

TZELTIMEngineInstance& EngineInstance();

// Raises the engine exception for ErrorCode from the engine's last-error record.
[[noreturn]] void RaiseEngineException(uint16_t ErrorCode);

}  // namespace zeltim
