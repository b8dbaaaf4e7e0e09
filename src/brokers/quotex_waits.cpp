// The Quotex road's waits, scaled by the divisor tests may set.
#include "brokers/quotex_waits.h"

namespace quotex {
namespace {
WaitSeam g_seam;
}  // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  return g_seam.Scaled(wait);
}

void SetWaitDivisorForTests(int divisor) {
  g_seam.SetDivisor(divisor);
}

}  // namespace quotex
