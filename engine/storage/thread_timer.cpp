#include "engine/storage/thread_timer.h"

#include <chrono>

namespace zeltim {

TTimerThread::TTimerThread(bool CreateSuspended) {
  if (!CreateSuspended) Start();
}

TTimerThread::~TTimerThread() {
  Stop();
  if (FWorker.joinable()) FWorker.join();
}

void TTimerThread::Start() {
  // The loop takes the event lock first, so it sees FWorker assigned (OnWorkerThread).
  std::lock_guard<std::mutex> Guard(FEventLock);
  FWorker = std::thread([this] { RunTimerLoop(); });
}

void TTimerThread::Resume() {
  if (!FWorker.joinable() && !FAbandoned && !FTerminated) Start();
}

void TTimerThread::Stop() {
  {
    std::lock_guard<std::mutex> Guard(FEventLock);
    FTerminated = true;
    FEventSignalled = true;
  }
  FEventChanged.notify_one();
}

void TTimerThread::Abandon() {
  FAbandoned = true;
  FWorker.detach();
}

bool TTimerThread::WaitSignalled() {
  std::unique_lock<std::mutex> Guard(FEventLock);
  bool Signalled = FEventChanged.wait_for(Guard, std::chrono::milliseconds(FInterval),
                                          [this] { return FEventSignalled; });
  FEventSignalled = false;
  return Signalled;
}

void TTimerThread::RunTimerLoop() {
  { std::lock_guard<std::mutex> Guard(FEventLock); }
  // An exception from the handler ends the loop: it must not escape the thread, and a
  // failing handler would only fail again at the next interval.
  try {
    while (!FTerminated) {
      if (WaitSignalled() || FTerminated) break;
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
