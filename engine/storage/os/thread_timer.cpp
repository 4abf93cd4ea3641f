#include "engine/storage/os/thread_timer.h"

namespace zeltim {

TTimerThread::TTimerThread(bool CreateSuspended) : FEvent(zplat::CreateSignalEvent()) {
  if (!CreateSuspended) Start();
}

TTimerThread::~TTimerThread() {
  Stop();
  if (FWorker.joinable()) FWorker.join();
}

void TTimerThread::Start() {
  std::lock_guard<std::mutex> Guard(FStartLock);
  FWorker = std::thread([this] { RunTimerLoop(); });
}

void TTimerThread::Resume() {
  if (!FWorker.joinable() && !FAbandoned && !FTerminated) Start();
}

void TTimerThread::Stop() {
  FTerminated = true;
  zplat::FireSignalEvent(FEvent.get());
}

void TTimerThread::Abandon() {
  FAbandoned = true;
  FWorker.detach();
}

void TTimerThread::RunTimerLoop() {
  { std::lock_guard<std::mutex> Guard(FStartLock); }
  // An exception from the handler ends the loop: it must not escape the thread, and a
  // failing handler would only fail again at the next interval.
  try {
    while (!FTerminated) {
      // Only a timeout fires; a signal, or a wait that failed, ends the loop. An interval
      // above the signed range waits as the unsigned number it is.
      int32_t Wait = zplat::WaitSignalEvent(FEvent.get(), static_cast<int32_t>(FInterval));
      if (Wait != zplat::WAIT_EVENT_TIMEOUT || FTerminated) break;
      FTimer->FireTimer();
    }
  } catch (...) {
  }
  if (FAbandoned) delete this;
}

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  StopThread();
}

void TThreadTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  RestartThread();
}

void TThreadTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  RestartThread();
}

void TThreadTimer::SetOnTimer(TTimerEvent Value) {
  // The worker reads the handler, so it has to be gone before the handler is replaced.
  StopThread();
  FOnTimer = std::move(Value);
  RestartThread();
}

void TThreadTimer::StopThread() {
  if (!FThread) return;
  FThread->Stop();
  if (FThread->OnWorkerThread())
    FThread.release()->Abandon();
  else
    FThread.reset();
}

void TThreadTimer::RestartThread() {
  StopThread();
  if (FInterval == 0 || !FEnabled || !FOnTimer) return;
  FThread = std::make_unique<TTimerThread>(true);
  FThread->SetTimer(this);
  FThread->SetInterval(FInterval);
  FThread->Resume();
}

void TThreadTimer::FireTimer() {
  // A copy, so a handler that replaces or clears its own timer's handler keeps running on a
  // live function object.
  TTimerEvent Handler = FOnTimer;
  if (Handler) Handler(this);
}

}  // namespace zeltim
