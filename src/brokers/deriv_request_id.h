// Request ids of the Deriv API: Unix milliseconds, never the same twice in one process.
#pragma once

#include <atomic>
#include <cstdint>

// Hands out ids that grow strictly: the clock reading when it is greater than the last id,
// otherwise the last id plus one, so two requests built within one millisecond (or after the
// clock stepped back) still get ids of their own.
class DerivRequestIdGenerator {
 public:
  uint64_t Next(uint64_t nowMilliseconds);

 private:
  std::atomic<uint64_t> last_{0};
};

// The id for the next Deriv request; every request builder takes its id from here.
uint64_t NextDerivRequestId();
