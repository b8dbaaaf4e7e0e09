// Which pool threads are parked: waiting in a timed Event wait on an event that is not set, or in
// a blocking call that only waits for a peer.
#pragma once

#include <chrono>

namespace concurrency {

class Event;

namespace detail {

// Marks the calling thread as a pool thread (for its life).
void MarkPoolThread();

// Held for the length of a timed wait on event that ends at deadline; records a pool thread as
// parked on it.
class ParkedWait {
 public:
  ParkedWait(const Event& event, std::chrono::steady_clock::time_point deadline);
  // A wait on no event: a blocking call that only waits for a peer, until deadline.
  explicit ParkedWait(std::chrono::steady_clock::time_point deadline);
  ~ParkedWait();
  ParkedWait(const ParkedWait&) = delete;
  ParkedWait& operator=(const ParkedWait&) = delete;

 private:
  const Event* event_;
  std::chrono::steady_clock::time_point deadline_;
  bool recorded_ = false;
};

// The pool threads parked now on an event that is still not set (or on a peer), in a wait that lasts until
// after notBefore (one that ends sooner will soon be at work again).
int ParkedThreads(std::chrono::steady_clock::time_point notBefore);

}  // namespace detail
}  // namespace concurrency
