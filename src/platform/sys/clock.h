// The wall clock as Unix time.
#pragma once

#include <cstdint>

namespace sys {

int64_t UnixSeconds();
uint64_t UnixMilliseconds();

}  // namespace sys
