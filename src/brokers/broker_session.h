// BrokerSession: one broker connection (the Deriv feed, the Quotex socket) from its connect to its
// close. It knows the account it serves, the requests and buys that went on it, its lookup of
// unanswered buys and the broker's clock as measured on it. "Is this still my connection?" is
// asked of it and nowhere else.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "concurrency/event.h"

// The difference between the broker's clock and this one's, as measured on a connection: the
// broker's time is this one's plus Offset, give or take Uncertainty (milliseconds).
struct BrokerClock {
  int64_t Offset = 0;
  int64_t Uncertainty = 0;
};

class BrokerSession {
 public:
  // Begins a connection of broker ("Binary", "Quotex", "AngelOne") for the account; the broker's
  // connection before it ends first. appId is the application id the connection goes under, where
  // the broker has one (Deriv's "app_id").
  static std::shared_ptr<BrokerSession> Begin(const std::string& broker, const std::string& account,
                                              const std::string& accountType,
                                              std::optional<int64_t> appId = std::nullopt);
  // The broker's connection that lasts now; null when it ended or none began.
  static std::shared_ptr<BrokerSession> Current(const std::string& broker);
  // Ends the broker's connection that lasts now, if any.
  static void EndCurrent(const std::string& broker);

  BrokerSession(std::string broker, std::string account, std::string accountType,
                std::optional<int64_t> appId, uint64_t serial, int64_t startedAt);
  BrokerSession(const BrokerSession&) = delete;
  BrokerSession& operator=(const BrokerSession&) = delete;

  const std::string Broker;
  const std::string Account;
  const std::string AccountType;
  const std::optional<int64_t> AppId;
  // Names the connection among all of this process.
  const uint64_t Serial;
  // When it began to open (Unix milliseconds, this clock).
  const int64_t StartedAt;

  // Whether the connection has ended (a close, a drop, the peer's close, a replacing connect, the
  // exit); once ended it stays so.
  bool Ended() const;
  // When it ended (Unix milliseconds); 0 while it lasts.
  int64_t EndedAt() const;
  // Waits until it ends, at most wait; true when it ended.
  bool WaitForEnd(std::chrono::milliseconds wait) const;

  // Ends it, once: every request still waiting on it ends ("Request ended: the broker connection
  // closed"; an order as not answered, its record kept for the lookup), and the buys sent on it
  // keep this end as their connection's. Later calls do nothing.
  void End();

  // A buy recorded as sent on this connection: write runs under the session's guard with the end
  // (0 while it lasts), so the row gets the end whether the close comes before or after it.
  void AddBuy(uint64_t requestId, const std::function<void(int64_t endedAt)>& write);
  // Whether that buy was sent on this connection.
  bool Carried(uint64_t requestId) const;

  // The broker said its time was brokerSeconds (whole Unix seconds) to a question asked at askedAt
  // and answered at answeredAt (this clock, Unix ms).
  void NoteBrokerTime(int64_t brokerSeconds, int64_t askedAt, int64_t answeredAt);
  // The clock difference measured on this connection; none before it was measured.
  std::optional<BrokerClock> Clock() const;

  // The lookup of this connection's unanswered buys is asked for: true when none was pending, so
  // that the caller starts one; false while one already waits to run.
  bool AskLookup();
  // The asked lookup has begun: a later ask starts another.
  void LookupBegun();

 private:
  mutable std::mutex mutex_;
  int64_t endedAt_ = 0;
  std::set<uint64_t> buys_;
  std::optional<BrokerClock> clock_;
  bool lookupAsked_ = false;
  mutable concurrency::Event ended_;
};
