// The process-wide Deriv request-id sequence.
#include "brokers/deriv_request_id.h"

#include "sys/clock.h"

// Each call loads the last id once; every failed exchange refreshes last, so the next id is
// recomputed from what a racing thread stored.
uint64_t DerivRequestIdGenerator::Next(uint64_t nowMilliseconds) {
  uint64_t last = last_.load();
  for (;;) {
    const uint64_t next = nowMilliseconds > last ? nowMilliseconds : last + 1;
    if (last_.compare_exchange_weak(last, next)) return next;
  }
}

uint64_t NextDerivRequestId() {
  // A function-local static, built on the first call and shared by every thread afterwards.
  static DerivRequestIdGenerator generator;
  return generator.Next(sys::UnixMilliseconds());
}
