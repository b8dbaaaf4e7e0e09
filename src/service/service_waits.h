// The fixed waits of the service link, and the one seam through which tests shorten them.
#pragma once

#include <chrono>

namespace service {

// How long a waiting service request (login, order report, signal, copy list) waits for its reply.
inline constexpr std::chrono::milliseconds kReplyTimeout{10000};
// A settled Deriv contract whose lookup failed, timed out or still said "open" is asked for
// again after this pause, up to this many lookups in all.
inline constexpr std::chrono::milliseconds kClosedLookupPause{3000};
inline constexpr int kClosedLookupAttempts = 5;
// A wait for a service login that is coming asks again, this often, whether it is still wanted.
inline constexpr std::chrono::milliseconds kLoginWaitSlice{1000};
// How long Connect waits for the service socket to open.
inline constexpr std::chrono::milliseconds kConnectTimeout{10000};
// The REST client's connect time-out and the longest pause between two reads of a reply.
inline constexpr std::chrono::milliseconds kRestConnectTimeout{30000};
inline constexpr std::chrono::milliseconds kRestReadTimeout{30000};

// The wait actually used for one of the constants above: the constant itself in the program,
// divided by the divisor a test has set.
std::chrono::milliseconds Scaled(std::chrono::milliseconds wait);

// Tests only: divides every wait of the service link by divisor (1 restores the real waits).
void SetWaitDivisorForTests(int divisor);

}  // namespace service
