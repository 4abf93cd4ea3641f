// An interval timer that fires its handler on a worker thread of its own instead of through a
// message loop. Each engine session owns one; the timer owns its worker thread and never lets
// it outlive the timer, so a handler call can never reach a freed timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/os_sync.h"

namespace zeltim {

class TThreadTimer;

// The timer's handler; it runs on the worker thread, with the timer as Sender.
using TTimerEvent = std::function<void(TThreadTimer* Sender)>;

// The worker thread of one running timer. It waits on an auto-reset event for the interval;
// a timeout fires the timer, a signal ends the loop.
class TTimerThread final {
 public:
  explicit TTimerThread(bool CreateSuspended);
  // Signals the loop and waits for the thread to end, unless the thread has been abandoned
  // to end by itself (see Abandon).
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Set before the thread starts; the worker reads them without a lock.
  TThreadTimer* Timer() const { return FTimer; }
  void SetTimer(TThreadTimer* Value) { FTimer = Value; }
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value) { FInterval = Value; }

  // Starts a thread that was created suspended; does nothing otherwise.
  void Resume();
  // Tells the loop to end and wakes it. A thread that never started simply never will.
  void Stop();
  // Called on the worker thread itself (a handler that changes or frees its own timer): the
  // thread cannot wait for itself, so it is detached and frees this object when its loop
  // ends. Stop must have been called first, so the loop never touches the timer again.
  void Abandon();

  bool OnWorkerThread() const { return std::this_thread::get_id() == FWorker.get_id(); }

 private:
  struct TSignalEventCloser {
    void operator()(zplat::TSignalEvent* Event) const { zplat::CloseSignalEvent(Event); }
  };

  void Start();
  void RunTimerLoop();

  std::unique_ptr<zplat::TSignalEvent, TSignalEventCloser> FEvent;
  // Held while the worker is started, so the worker sees FWorker assigned.
  std::mutex FStartLock;
  std::atomic<bool> FTerminated{false};
  bool FAbandoned = false;
  TThreadTimer* FTimer = nullptr;
  uint32_t FInterval = 0;
  std::thread FWorker;
};

class TThreadTimer {
 public:
  TThreadTimer() = default;
  // Disables the timer and waits for a running worker thread to end.
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Milliseconds between two calls of the handler; 0 keeps the timer idle.
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  const TTimerEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TTimerEvent Value);

  // The running worker thread, or nullptr while the timer is idle.
  const TTimerThread* Thread() const { return FThread.get(); }

 private:
  friend class TTimerThread;

  // Ends the current thread and starts a new one when the timer is enabled, has an interval
  // and a handler.
  void RestartThread();
  // Ends the current thread and waits for it, so no handler call is left running.
  void StopThread();
  void FireTimer();

  uint32_t FInterval = 1000;
  std::unique_ptr<TTimerThread> FThread;
  TTimerEvent FOnTimer;
  bool FEnabled = false;
};

}  // namespace zeltim
