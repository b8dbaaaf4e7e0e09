// Pool for tasks that may block for many seconds: it grows a thread whenever every thread is busy.
#pragma once

#include <chrono>
#include <functional>

namespace concurrency {

// Starts fn on a pool thread without waiting. Tasks never wait for a free thread: when all are
// busy (blocked on a reply, say) the pool adds one, up to kMaxPoolThreads.
void RunTask(std::function<void()> fn);

inline constexpr int kMaxPoolThreads = 512;

// Waits until no task is queued or running, up to timeout; true when the pool went idle. On
// the UI thread the wait keeps serving the hand-overs that running tasks wait for. Not for pool
// tasks themselves: a task waiting here counts as running.
bool WaitForTasks(std::chrono::milliseconds timeout);

// Threads currently alive in the pool (for tests and benchmarks).
int PoolThreadCount();

}  // namespace concurrency
