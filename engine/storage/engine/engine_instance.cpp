#include "engine/storage/engine/engine_instance.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"

namespace zeltim {

TZELTIMEngineInstance::TZELTIMEngineInstance() : FHandle(std::make_unique<TDataEngine>()) {}

TZELTIMEngineInstance::~TZELTIMEngineInstance() = default;

TZELTIMEngineInstance& EngineInstance() {
  static TZELTIMEngineInstance instance;
  return instance;
}

TDataEngine* GetDataEngine() { return EngineInstance().Handle(); }

void RaiseEngineException(uint16_t ErrorCode) {
  // The exception is built while the record is guarded and thrown after the guard is gone,
  // so no lock is held while it travels.
  throw GetDataEngine()->BuildEngineException(ErrorCode);
}

}  // namespace zeltim
