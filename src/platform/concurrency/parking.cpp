// The record of parked pool threads: one entry per pool thread in a timed Event wait or a wait
// for a peer.
#include "concurrency/parking.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "concurrency/event.h"

namespace concurrency::detail {
namespace {

thread_local bool t_poolThread = false;

struct Entry {
  const Event* event;  // null: a wait for a peer
  std::chrono::steady_clock::time_point deadline;
};

struct Parked {
  std::mutex mutex;
  std::vector<Entry> entries;  // one per parked pool thread
};

Parked& TheParked() {
  static Parked* parked = new Parked;  // used by pool threads that may outlive main()
  return *parked;
}

}  // namespace

void MarkPoolThread() {
  t_poolThread = true;
}

ParkedWait::ParkedWait(const Event& event, std::chrono::steady_clock::time_point deadline)
    : event_(&event), deadline_(deadline) {
  if (!t_poolThread) return;
  Parked& parked = TheParked();
  std::lock_guard lock(parked.mutex);
  parked.entries.push_back({event_, deadline_});
  recorded_ = true;
}

ParkedWait::ParkedWait(std::chrono::steady_clock::time_point deadline)
    : event_(nullptr), deadline_(deadline) {
  if (!t_poolThread) return;
  Parked& parked = TheParked();
  std::lock_guard lock(parked.mutex);
  parked.entries.push_back({event_, deadline_});
  recorded_ = true;
}

ParkedWait::~ParkedWait() {
  if (!recorded_) return;
  Parked& parked = TheParked();
  // The entry goes before the wait returns, so nobody reads an event that is gone.
  std::lock_guard lock(parked.mutex);
  // Entries alike stand for the same wait; any one of them is this thread's.
  auto& entries = parked.entries;
  const auto at = std::find_if(entries.begin(), entries.end(), [this](const Entry& entry) {
    return entry.event == event_ && entry.deadline == deadline_;
  });
  if (at != entries.end()) entries.erase(at);
}

int ParkedThreads(std::chrono::steady_clock::time_point notBefore) {
  Parked& parked = TheParked();
  std::lock_guard lock(parked.mutex);
  return static_cast<int>(
      std::count_if(parked.entries.begin(), parked.entries.end(), [notBefore](const Entry& entry) {
        return entry.deadline >= notBefore && (!entry.event || !entry.event->IsSet());
      }));
}

}  // namespace concurrency::detail
