// TimerClass: the connection supervisor (timer) that keeps the broker session of the active
// account (opening it again once it went down or fell silent, the Quotex and Deriv keep-alives,
// the Deriv account query) and the service session with its login and pings. The two sessions
// have a loop each, so that a broker sign-in that waits (for the broker, for the trader's PIN)
// never holds the service's pings.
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
// A broker link from which nothing has arrived for this long is dropped: the keep-alive of every
// round has an answer well within it.
inline constexpr std::chrono::milliseconds kBrokerSilenceLimit{15001};
// A service socket whose pings of this many rounds went unanswered is closed and connected again.
inline constexpr int kUnansweredPingsLimit = 3;

// The wait or threshold actually used: the constant itself in the program, divided by the divisor
// a test has set.
std::chrono::milliseconds Scaled(std::chrono::milliseconds wait);
// Tests only: divides the supervisor's pause and thresholds by divisor (1 restores them).
void SetWaitDivisorForTests(int divisor);

// Whether at least threshold milliseconds lie between stamp and now, the difference taken as an
// unsigned 64-bit number: a stamp after now (the clock set back) counts as long ago.
bool Elapsed(uint64_t now, int64_t stamp, std::chrono::milliseconds threshold);

// Whether a broker link whose last message came at lastMessage has been silent for
// kBrokerSilenceLimit at now. A message stamped after now came while the round ran; only one far
// after it (the clock set back since) counts as long ago.
bool Silent(uint64_t now, int64_t lastMessage);

}  // namespace supervisor

class TimerClass {
 public:
  using CallbackType = void (*)();

  // Builds the threads; they start at the first Resume when createSuspended, else at once.
  explicit TimerClass(bool createSuspended);
  // Stops the thread (after the round it is in).
  ~TimerClass();
  TimerClass(const TimerClass&) = delete;
  TimerClass& operator=(const TimerClass&) = delete;

  // Starts the suspended threads; later calls change nothing.
  void Resume();
  // Asks the threads to end, wakes them from their pause and waits for them to end (on the UI
  // thread serving the events and hand-overs their rounds may wait for).
  void Stop();
  // Asks the threads to end and wakes them from their pause, without waiting for a round under
  // way: the round ends at its next step. The exit's way; Stop (or the destructor) joins them.
  void RequestStop();
  // Joins the threads when they ended (after RequestStop); one still in a round is left as it
  // is, for Stop (the destructor) to join or the process to end.
  void JoinIfEnded();
  // The thread body: the broker's rounds on a thread of their own and the service's on this one,
  // each a round and then the pause, until StopRequested.
  void Execute();
  // One round of both sessions, the broker's first, with now as its time T (Unix milliseconds).
  void Round(uint64_t now);
  // The broker's step of a round: a link silent too long is dropped, a session down is opened
  // again, and a session up is kept alive.
  void BrokerRound(uint64_t now);
  // The service's step of a round: the socket connected and logged in, pinged, and closed and
  // connected again when its pings went unanswered.
  void ServiceRound(uint64_t now);

  // The connect-broker callback, which opens the active account's broker session: a round runs it
  // while that session is down, at most once per kBrokerRetryAfter, whatever the service's state.
  std::atomic<CallbackType> Callback{nullptr};
  // While set, the rounds do nothing but pause.
  std::atomic<bool> Paused{false};
  // When set, Execute returns at the start of its next round.
  std::atomic<bool> StopRequested{false};

 private:
  // The rounds of one step and their pauses until StopRequested.
  void Rounds(void (TimerClass::*step)(uint64_t));
  // Whether the pings sent by the last kUnansweredPingsLimit rounds all went unanswered; counts
  // the ping about to be sent.
  bool PingsUnanswered();
  // Runs the callback when the broker session is down and the last attempt or message is long
  // enough ago, stamping the attempt first; whether it was due.
  bool OpenBrokerSessionIfDue(uint64_t now);
  void QuotexRound(uint64_t now);
  void DerivRound(uint64_t now);

  // When this supervisor last sent the service login (Unix ms).
  std::atomic<int64_t> lastLoginAttempt_{0};
  // Whether a ping went out on this socket, the service's count of ping replies when the last one
  // went, and how many pings in a row found the one before unanswered.
  std::atomic<bool> pingOut_{false};
  std::atomic<uint64_t> repliesAtPing_{0};
  std::atomic<int> unansweredPings_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool started_ = false;
  bool finished_ = false;
};

extern TimerClass* timer;
