// The seam that scales the service link's waits for tests.
#include "service/service_waits.h"

#include "core/wait_seam.h"

namespace service {
namespace {
WaitSeam g_seam;
}  // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  return g_seam.Scaled(wait);
}

void SetWaitDivisorForTests(int divisor) {
  g_seam.SetDivisor(divisor);
}

}  // namespace service
