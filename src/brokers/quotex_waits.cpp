// The Quotex road's waits, scaled by the divisor tests may set.
#include "brokers/quotex_waits.h"

#include <algorithm>
#include <atomic>

namespace quotex {
namespace {
std::atomic<int> g_divisor{1};
}  // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  return std::max(std::chrono::milliseconds(1), wait / g_divisor.load());
}

void SetWaitDivisorForTests(int divisor) {
  g_divisor = std::max(1, divisor);
}

}  // namespace quotex
