// Growing thread pool: idle threads pick up queued tasks and leave after a quiet spell.
#include "concurrency/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>

#include "concurrency/event.h"
#include "concurrency/parking.h"

namespace concurrency {
namespace {

constexpr auto kIdleExit = std::chrono::seconds(20);

// A task queued or running: where it was started, and since when it is queued or running.
struct TaskRecord {
  std::source_location started;
  bool running = false;
  std::chrono::steady_clock::time_point since;
};

std::string Describe(const TaskRecord& task, std::chrono::steady_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - task.since).count();
  char state[48];
  std::snprintf(state, sizeof state, "%s for %.1f s", task.running ? "running" : "queued", seconds);
  return std::string(task.started.function_name()) + " (" + task.started.file_name() + ":" +
         std::to_string(task.started.line()) + "), " + state;
}

class Pool {
 public:
  Pool() { drained_.Set(); }

  void Run(std::function<void()> fn, std::source_location started) {
    std::unique_lock lock(mutex_);
    records_.push_back({started, false, std::chrono::steady_clock::now()});
    tasks_.push_back({std::move(fn), std::prev(records_.end())});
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

  std::vector<std::string> Unfinished() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const TaskRecord& record : records_) found.push_back(Describe(record, now));
    return found;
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
      Queued task = std::move(tasks_.front());
      tasks_.pop_front();
      task.record->running = true;
      task.record->since = std::chrono::steady_clock::now();
      lock.unlock();
      try {
        task.fn();
      } catch (...) {
        // A task's failure is its own business; the pool thread carries on.
      }
      // What the task held (a chart, say) goes before the task counts as finished.
      task.fn = nullptr;
      lock.lock();
      records_.erase(task.record);
      if (--unfinished_ == 0) drained_.Set();
    }
  }

  struct Queued {
    std::function<void()> fn;
    std::list<TaskRecord>::iterator record;
  };

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Queued> tasks_;
  // Every task queued or running, oldest first.
  std::list<TaskRecord> records_;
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

void RunTask(std::function<void()> fn, std::source_location started) {
  Instance().Run(std::move(fn), started);
}

int PoolThreadCount() {
  return Instance().Threads();
}

std::vector<std::string> UnfinishedTasks() {
  return Instance().Unfinished();
}

bool WaitForTasks(std::chrono::milliseconds timeout) {
  return Instance().WaitForIdle(timeout);
}

bool WaitForTasksToFinishOrPark(std::chrono::milliseconds timeout) {
  return Instance().WaitUntilSettled(timeout);
}

}  // namespace concurrency
