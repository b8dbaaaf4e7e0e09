// The fixed waits of the Quotex road, and the one seam through which tests shorten them.
#pragma once

#include <chrono>

#include "core/wait_seam.h"

namespace quotex {

// How long an order or history request waits for its reply.
inline constexpr std::chrono::milliseconds kReplyTimeout{10000};
// How long the sign-in waits, after the socket connect, for the first closed-order list.
inline constexpr std::chrono::milliseconds kReadyTimeout{20000};
// The pause before the chart reload and between two charts of it.
inline constexpr std::chrono::milliseconds kChartReloadPause{500};
// The web sign-in's connect time-out and the longest pause between two reads of a reply.
inline constexpr std::chrono::milliseconds kWebConnectTimeout{30000};
inline constexpr std::chrono::milliseconds kWebReadTimeout{30000};

// The wait actually used for one of the constants above: the constant itself in the program,
// divided by the divisor a test has set.
std::chrono::milliseconds Scaled(std::chrono::milliseconds wait);

// Tests only: divides every wait of the Quotex road by divisor (1 restores the real waits).
void SetWaitDivisorForTests(int divisor);

}  // namespace quotex
