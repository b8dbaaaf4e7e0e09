// Reader/writer lock: readers share, writers are exclusive.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace concurrency {

using RwLock = std::shared_mutex;
using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

}  // namespace concurrency
