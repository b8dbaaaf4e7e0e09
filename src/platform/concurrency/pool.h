// Pool for tasks that may block for many seconds: it grows a thread whenever every thread is busy.
#pragma once

#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "concurrency/parking.h"

namespace concurrency {

// Starts fn on a pool thread without waiting. Tasks never wait for a free thread: when all are
// busy (blocked on a reply, say) the pool adds one, up to kMaxPoolThreads. The task is known by
// where it was started (UnfinishedTasks).
void RunTask(std::function<void()> fn, std::source_location started = std::source_location::current());

inline constexpr int kMaxPoolThreads = 512;

// Waits until no task is queued or running, up to timeout; true when the pool went idle. On
// the UI thread the wait keeps serving the hand-overs that running tasks wait for. Not for pool
// tasks themselves: a task waiting here counts as running.
bool WaitForTasks(std::chrono::milliseconds timeout);

// A task counts as parked while it waits in a timed Event wait (a reply, a socket to open) on an
// event that is not set and its wait lasts at least this much longer, or while it waits for a peer.
inline constexpr std::chrono::milliseconds kParkedFor{2000};

// Held by a task for the length of a blocking call that only waits for a peer (an HTTP exchange
// with no reply yet): the task counts as parked meanwhile, so the exit does not wait out a peer
// that never answers.
class WaitingForPeer {
 public:
  WaitingForPeer() : parked_(std::chrono::steady_clock::time_point::max()) {}

 private:
  detail::ParkedWait parked_;
};

// Waits until every task has finished or is parked, up to timeout; true when it came to that.
// For the exit, once every session is closed: no reply can come any more, so a parked task would
// only wait out its time-out (long after the process is gone), while a task at work (storing a
// layout, say) or about to be again is waited for. On the UI thread the wait keeps serving the
// hand-overs that running tasks wait for.
bool WaitForTasksToFinishOrPark(std::chrono::milliseconds timeout);

// Threads currently alive in the pool (for tests and benchmarks).
int PoolThreadCount();

// The tasks queued or running now, each named by the function and the file and line that started
// it and said to be queued or running, and for how long: what a wait for the pool found unfinished.
std::vector<std::string> UnfinishedTasks();

}  // namespace concurrency
