// The closed reports of this run: each order's closed report is made once and reaches the service
// once per service login, whichever road carries it (a broker handler, the reconciliation of the
// service's lists, the outbox upload, memory).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace service {

class ClosedReports {
 public:
  // An order of one broker account: the account it was bought on.
  struct Key {
    std::string Broker;
    std::string Account;
    std::string OrderId;
    auto operator<=>(const Key&) const = default;
  };

  // Takes the making of that order's closed report; false when this run made or sent one already
  // (it waits in the outbox, is held in memory or went).
  bool Claim(const Key& key);
  // Takes the making of it once more when it went on a login before `login` only: the service's
  // open-order list of `login` still names the order, so that report died with its socket.
  bool ClaimAgain(const Key& key, uint64_t login);
  // Takes the sending of that order's closed report on `login`; false when it went on that login.
  bool BeginSend(const Key& key, uint64_t login);
  // The send begun did not go: the report is on its way again.
  void SendFailed(const Key& key);
  void Clear();

 private:
  struct State {
    bool Sent = false;
    uint64_t Login = 0;  // the login it went on
  };
  std::mutex mutex_;
  std::map<Key, State> reports_;
};

}  // namespace service
