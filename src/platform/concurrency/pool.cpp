// Growing thread pool: idle threads pick up queued tasks and leave after a quiet spell.
#include "concurrency/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "concurrency/event.h"
#include "concurrency/parking.h"

namespace concurrency {
namespace {

constexpr auto kIdleExit = std::chrono::seconds(20);

class Pool {
 public:
  Pool() { drained_.Set(); }

  void Run(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(fn));
    if (unfinished_++ == 0) drained_.Reset();
    if (idle_ > static_cast<int>(tasks_.size()) - 1) {
      lock.unlock();
      ready_.notify_one();
      return;
    }
    if (threads_ < kMaxPoolThreads) {
      ++threads_;
      std::thread(&Pool::Work, this).detach();
    }
  }

  int Threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

  bool WaitForIdle(std::chrono::milliseconds timeout) { return drained_.WaitFor(timeout); }

  bool WaitUntilSettled(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (Settled()) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) return Settled();
      // A short wait on the drained event: it ends at once when the pool goes idle and, on the
      // UI thread, serves the hand-overs meanwhile.
      drained_.WaitFor(std::min(left, std::chrono::milliseconds(5)));
    }
  }

 private:
  // Every task finished, or each one still running parked on an event not set for a while yet.
  bool Settled() {
    const auto notBefore = std::chrono::steady_clock::now() + kParkedFor;
    std::lock_guard lock(mutex_);
    return tasks_.empty() && unfinished_ == detail::ParkedThreads(notBefore);
  }

  void Work() {
    detail::MarkPoolThread();
    std::unique_lock lock(mutex_);
    for (;;) {
      while (tasks_.empty()) {
        ++idle_;
        bool woke = ready_.wait_for(lock, kIdleExit, [this] { return !tasks_.empty(); });
        --idle_;
        if (!woke) {
          --threads_;
          return;
        }
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task's failure is its own business; the pool thread carries on.
      }
      // What the task held (a chart, say) goes before the task counts as finished.
      task = nullptr;
      lock.lock();
      if (--unfinished_ == 0) drained_.Set();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  int threads_ = 0;
  int idle_ = 0;
  // Tasks queued or running; the event is set while there are none.
  int unfinished_ = 0;
  Event drained_;
};

Pool& Instance() {
  static Pool* pool = new Pool;  // never destroyed: detached threads use it until exit
  return *pool;
}

}  // namespace

void RunTask(std::function<void()> fn) {
  Instance().Run(std::move(fn));
}

int PoolThreadCount() {
  return Instance().Threads();
}

bool WaitForTasks(std::chrono::milliseconds timeout) {
  return Instance().WaitForIdle(timeout);
}

bool WaitForTasksToFinishOrPark(std::chrono::milliseconds timeout) {
  return Instance().WaitUntilSettled(timeout);
}

}  // namespace concurrency
