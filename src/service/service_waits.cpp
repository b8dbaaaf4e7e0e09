// The seam that scales the service link's waits for tests.
#include "service/service_waits.h"

#include <atomic>

namespace service {
namespace {
std::atomic<int> g_divisor{1};
}  // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  return wait / g_divisor.load();
}

void SetWaitDivisorForTests(int divisor) {
  g_divisor = divisor < 1 ? 1 : divisor;
}

}  // namespace service
