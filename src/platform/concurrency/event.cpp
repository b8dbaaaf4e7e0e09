// Manual-reset event: plain threads sleep on the event's own condition; a hooked thread sleeps
// on the shared wake condition so that hand-overs posted meanwhile can reach it.
#include "concurrency/event.h"

#include <new>

#include "concurrency/parking.h"

namespace concurrency {
namespace {

struct HookedWaiters {
  std::mutex mutex;
  std::condition_variable wake;
};

// Outlives every thread, so it is never destroyed; it sits in static storage rather than on the
// heap, so a module that carries this code leaves nothing behind when it is unloaded.
HookedWaiters& Waiters() {
  alignas(HookedWaiters) static unsigned char storage[sizeof(HookedWaiters)];
  static HookedWaiters* waiters = new (storage) HookedWaiters;
  return *waiters;
}

thread_local WaitHook* t_hook = nullptr;

}  // namespace

void SetThreadWaitHook(WaitHook* hook) {
  t_hook = hook;
}

void WakeHookedWaiters() {
  HookedWaiters& w = Waiters();
  std::lock_guard lock(w.mutex);
  w.wake.notify_all();
}

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
  WakeHookedWaiters();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const detail::ParkedWait parked(*this, deadline);
  if (WaitHook* hook = t_hook) return WaitHooked(hook, deadline, false);
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return set_; });
}

void Event::Wait() {
  if (WaitHook* hook = t_hook) {
    WaitHooked(hook, {}, true);
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return set_; });
}

bool Event::WaitHooked(WaitHook* hook, std::chrono::steady_clock::time_point deadline, bool untilSet) {
  HookedWaiters& w = Waiters();
  for (;;) {
    hook->RunPending();
    std::unique_lock lock(w.mutex);
    // Set() and the hand-over posts notify under w.mutex after changing their state, so
    // checking both here, under the same mutex, cannot miss a wake-up.
    if (IsSet()) return true;
    if (hook->HasPending()) continue;
    if (untilSet) {
      w.wake.wait(lock);
    } else if (w.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
      lock.unlock();
      hook->RunPending();
      return IsSet();
    }
  }
}

}  // namespace concurrency
