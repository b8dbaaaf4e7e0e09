// Manual-reset event with a timed wait; the UI thread keeps serving hand-overs while it waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace concurrency {

// A thread that must keep doing some work while it waits on an Event (the UI thread, which
// runs the synchronous hand-overs other threads post) installs a WaitHook for itself.
class WaitHook {
 public:
  virtual ~WaitHook() = default;
  // Runs the work that is pending now; returns whether it ran anything.
  virtual bool RunPending() = 0;
  virtual bool HasPending() = 0;
};

// Installs the hook for the calling thread (nullptr removes it).
void SetThreadWaitHook(WaitHook* hook);
// Wakes a hooked thread that is waiting so that it looks at its pending work.
void WakeHookedWaiters();

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event was set before the time-out.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Wait();

 private:
  bool WaitHooked(WaitHook* hook, std::chrono::steady_clock::time_point deadline, bool untilSet);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace concurrency
