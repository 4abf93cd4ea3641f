// TDataSession, one engine session: its settings, table passwords and open directories.
// Hooks that run user code mark the session as inside the engine while they run.
#pragma once

#include <cstdint>

namespace zeltim {

class TDataSession {
 public:
  TDataSession() = default;
  virtual ~TDataSession() = default;
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  bool InsideEngine() const { return FInsideEngine; }
  void SetInsideEngine(bool Value) { FInsideEngine = Value; }

 private:
  bool FInsideEngine = false;
};

}  // namespace zeltim
