// The broker and service sessions as a whole: one driver of the Deriv feed at a time, closing the
// broker sessions when the active account changes, and stopping everything at exit.
#pragma once

#include <chrono>
#include <mutex>

// Held by whoever drives the Deriv feed through a connect and its requests (the supervisor's
// connect-broker callback, the add-account check), so that they never drive it together. Never
// held while waiting for the UI thread.
std::mutex& DerivFeedUse();

// Ends the Deriv feed and the Quotex socket session and marks the broker down, so that the
// supervisor opens the session of the account that is active now. Never on the UI thread: the
// socket module's close may wait for the peer.
void CloseBrokerSessions();

// Opens the active account's broker session at once instead of at the supervisor's next round:
// the Deriv feed with its start sequence (charts loaded), or the Quotex sign-in and socket.
// Blocks until the session is up or its wait ran out; never on the UI thread.
void OpenBrokerSession();

// The longest StopSessionsAtExit waits for background tasks at work (not for those waiting for a
// reply): a bound for a task that hangs, far above what storing a layout or a report takes.
inline constexpr std::chrono::milliseconds kExitTaskWait{12000};

// At exit, before the process-wide objects go away: stops the supervisor thread (waiting for its
// round), ends the Deriv feed and both module sessions side by side without waiting for the UI
// thread, ends the requests waiting for a broker's reply, then waits (up to kExitTaskWait) for
// the background tasks at work to finish; a task that only waits for a reply that can no longer
// come is not waited for. UI thread, while the application object still exists.
void StopSessionsAtExit();
