// Result: one request and its reply, shared by the requester and a pending-request table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "concurrency/event.h"

// The broker connection a request goes on (brokers/broker_session.h).
class BrokerSession;

enum OrderSource : int32_t { UserOrder = 0, CopiedOrder = 2 };

class Result {
 public:
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  std::string StrategyName;
  int32_t Step = 0;
  int32_t Source = 0;
  uint64_t PublisherOrderId = 0;
  std::string StrategyId;
  int32_t Identifier = 0;
  uint64_t OrderNumber = 0;
  std::string LogSource;
  bool Success = false;
  concurrency::Event Completed;
  std::string Payload;
  std::string Message;
  std::string Error;
  std::string Request;
  // An order request: the id it was sent under.
  uint64_t RequestId = 0;
  // An order request: the broker account it is placed on, taken when it is sent: its id, the
  // broker account type its reports carry, and its own type, "Demo" or "Real" (a Quotex Demo and
  // Real account share the id).
  std::string BrokerAccountId;
  std::string BrokerAccountType;
  std::string AccountType;
  // An order request whose wait ended before the broker answered: the order may yet have been
  // bought, and the answer is still taken when it comes (the record then stands in for it).
  bool Unanswered = false;
  // An order request that ended before its text went out (its connection closed first): nothing
  // was placed, and nothing is left to look up.
  bool NotSent = false;
  // An order request whose bought order's open report (or signal) removes its UnansweredBuy row
  // once the report is kept: nothing else removes the row.
  bool ReportTakesRecord = false;
  // The broker connection the request went on: it ends with that connection, and only with it.
  std::shared_ptr<BrokerSession> Session;

  // Who writes the reply fields: the reply handler that claimed the record, or the requester
  // that gave up waiting. A handler claims before it writes and releases the claim when it
  // dropped the reply without writing; a requester whose wait ended claims before it writes
  // its time-out.
  std::atomic<bool> Claimed{false};
};

inline bool ClaimResult(Result& result) {
  return !result.Claimed.exchange(true);
}
inline void ReleaseResult(Result& result) {
  result.Claimed = false;
}
