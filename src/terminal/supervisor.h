// TimerClass: the connection supervisor thread (timer) that keeps the broker session of the
// active account (opening it again once it went down, the Quotex keep-alives, the Deriv account
// query) and the service session with its login and pings.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace supervisor {

// The pause after each round.
inline constexpr std::chrono::milliseconds kRoundPause{5000};
// A round acts once more than these have passed since the stamp it tests.
inline constexpr std::chrono::milliseconds kServiceReconnectAfter{25001};
inline constexpr std::chrono::milliseconds kPingAfter{5001};
inline constexpr std::chrono::milliseconds kBrokerRetryAfter{15001};
inline constexpr std::chrono::milliseconds kTickKeepAliveAfter{60001};

// The wait or threshold actually used: the constant itself in the program, divided by the divisor
// a test has set.
std::chrono::milliseconds Scaled(std::chrono::milliseconds wait);
// Tests only: divides the supervisor's pause and thresholds by divisor (1 restores them).
void SetWaitDivisorForTests(int divisor);

// Whether at least threshold milliseconds lie between stamp and now, the difference taken as an
// unsigned 64-bit number: a stamp after now (the clock set back) counts as long ago.
bool Elapsed(uint64_t now, int64_t stamp, std::chrono::milliseconds threshold);

}  // namespace supervisor

class TimerClass {
 public:
  using CallbackType = void (*)();

  // Builds the thread; it starts at the first Resume when createSuspended, else at once.
  explicit TimerClass(bool createSuspended);
  // Stops the thread (after the round it is in).
  ~TimerClass();
  TimerClass(const TimerClass&) = delete;
  TimerClass& operator=(const TimerClass&) = delete;

  // Starts a suspended thread; later calls change nothing.
  void Resume();
  // Asks the thread to end, wakes it from its pause and waits for it to end (on the UI thread
  // serving the events and hand-overs its round may wait for).
  void Stop();
  // Asks the thread to end and wakes it from its pause, without waiting for a round under way:
  // the round ends at its next step. The exit's way; Stop (or the destructor) joins the thread.
  void RequestStop();
  // Joins the thread when it ended (after RequestStop); one still in a round is left as it is,
  // for Stop (the destructor) to join or the process to end.
  void JoinIfEnded();
  // The thread body: a round, then the pause, until StopRequested.
  void Execute();
  // One round with now as its time T (Unix milliseconds).
  void Round(uint64_t now);

  // The connect-broker callback, which opens the active account's broker session: a round runs it
  // while that session is down, at most once per kBrokerRetryAfter, whatever the service's state.
  std::atomic<CallbackType> Callback{nullptr};
  // While set, the rounds do nothing but pause.
  std::atomic<bool> Paused{false};
  // When set, Execute returns at the start of its next round.
  std::atomic<bool> StopRequested{false};

 private:
  // The rounds and pauses until StopRequested.
  void Rounds();
  // Runs the callback when the broker session is down and the last attempt or message is long
  // enough ago, stamping the attempt first; whether it was due.
  bool OpenBrokerSessionIfDue(uint64_t now);
  void QuotexRound(uint64_t now);
  void DerivRound(uint64_t now);

  // When this supervisor last sent the service login (Unix ms).
  std::atomic<int64_t> lastLoginAttempt_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool started_ = false;
  bool finished_ = false;
};

extern TimerClass* timer;
