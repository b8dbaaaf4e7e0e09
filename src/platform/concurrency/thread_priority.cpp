// Background work that gives way to the threads someone is waiting for.
#include "concurrency/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace concurrency {

void RunCurrentThreadInBackground() {
  // On Linux the nice value belongs to the thread: PRIO_PROCESS with a thread id changes only it.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return;
  setpriority(PRIO_PROCESS, self, std::min(19, now + kBackgroundNice));
}

}  // namespace concurrency
