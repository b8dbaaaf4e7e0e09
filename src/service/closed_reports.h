// The closed reports of this run: each order's closed report is made once and reaches the service
// once, whichever road carries it (a broker handler, the reconciliation of the service's lists,
// the outbox upload, memory).
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace service {

class ClosedReports {
 public:
  // An order of one broker account.
  struct Key {
    std::string Broker;
    std::string Account;
    std::string OrderId;
    auto operator<=>(const Key&) const = default;
  };

  // Takes the making of that order's closed report; false when this run made or sent one already
  // (it waits in the outbox, is held in memory or went).
  bool Claim(const Key& key);
  // Takes the sending of that order's closed report; false when it went already in this run.
  bool BeginSend(const Key& key);
  // The send begun did not go: the report is on its way again.
  void SendFailed(const Key& key);
  void Clear();

 private:
  enum class State { OnItsWay, Sent };
  std::mutex mutex_;
  std::map<Key, State> reports_;
};

}  // namespace service
