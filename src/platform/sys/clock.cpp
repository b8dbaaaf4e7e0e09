// Unix time from the system clock, or from the time a test has set.
#include "sys/clock.h"

#include <atomic>
#include <chrono>

namespace sys {
namespace {

// The time a test has set, 0 while the system clock counts.
std::atomic<uint64_t> g_testTime{0};

}  // namespace

int64_t UnixSeconds() {
  if (const uint64_t set = g_testTime.load()) return static_cast<int64_t>(set / 1000);
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

uint64_t UnixMilliseconds() {
  if (const uint64_t set = g_testTime.load()) return set;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

void SetClockForTests(uint64_t unixMilliseconds) {
  g_testTime = unixMilliseconds;
}

}  // namespace sys
