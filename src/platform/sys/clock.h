// The wall clock as Unix time.
#pragma once

#include <cstdint>

namespace sys {

int64_t UnixSeconds();
uint64_t UnixMilliseconds();

// Tests only: from now on both clocks read unixMilliseconds (and stand still there) until the next
// call; 0 gives them back to the system clock. A test that drives the supervisor's rounds by hand
// owns the time its stamps are taken at, so that a slow machine cannot move them.
void SetClockForTests(uint64_t unixMilliseconds);

}  // namespace sys
