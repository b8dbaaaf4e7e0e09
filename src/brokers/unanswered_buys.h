// Order requests the broker has not answered yet. Each buy is written to the database before its
// text goes out and removed once its answer came (the order listed, or the broker's refusal), or
// once a lookup at the broker found what became of it. What stays tells the next session, also
// after a kill, which buys to look up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.h"

namespace db {
class Connection;
}
class BrokerSession;

struct UnansweredBuy {
  uint64_t RequestId = 0;
  std::string Broker;       // "Binary" or "Quotex"
  std::string Account;      // the broker account it was placed on
  std::string AccountType;  // that account's type, "Demo" or "Real"
  std::string Request;      // the request text as sent
  int64_t SentAt = 0;       // Unix milliseconds
  // When the connection it was sent on ended (Unix milliseconds); 0 while it lasts, and for good
  // when the terminal ended without writing it (a kill).
  int64_t ConnectionEnd = 0;
  std::string ContextText;  // the order context, as stored
  // The order context the order record takes (Source, Identifier, Step, StrategyId,
  // PublisherOrderId, LogSource); Request, RequestId, BrokerAccountId, BrokerAccountType and
  // AccountType are set too.
  std::shared_ptr<Result> Context() const;
};

// The longest a buy waits for its record before its text goes out: the record is written by a
// writer of its own, which never waits for the main connection; when data.db is held longer than
// this by another connection, the buy goes and its record follows.
inline constexpr std::chrono::milliseconds kRecordWait{100};

namespace unanswered {

// The buy as its request is about to be sent: the context and account of request, sent now.
UnansweredBuy Of(const std::string& broker, uint64_t requestId, const Result& request);

// Writes the buy to the database, waiting for it at most kRecordWait: the buy goes all the same.
// False when the database could not take it, which the log says ("SendOrder request <id> not
// recorded: <reason>"); only a lost answer or a kill would then hide the order. session is the
// connection it is sent on: the row takes that connection's end, also when it ended already
// (without one, the buy's own ConnectionEnd).
bool Record(const UnansweredBuy& buy, BrokerSession* session = nullptr);
// Removes the buy of that broker and request id (after its record, never before it).
void Forget(const std::string& broker, uint64_t requestId);
// Removes the buy as Forget does, in one transaction with keep (the open report of its order going
// into the outbox), and waits for it: a kill leaves the buy either recorded or reported, never
// neither. The reason when it failed; then neither is written.
std::optional<std::string> ForgetWith(const std::string& broker, uint64_t requestId,
                                      const std::function<void(db::Connection&)>& keep);
// The recorded buys of one broker account (its id and type: a Quotex Demo and Real account share
// the id), oldest first, once every record and removal asked for before is through; none when the
// database cannot be read.
std::vector<UnansweredBuy> Recorded(const std::string& broker, const std::string& account,
                                    const std::string& accountType);

// The requester of an order whose wait ended without an answer: its entry in the pending table
// passes to a record of its own, marked Unanswered, that takes the answer when it comes. Done in
// one step, so a reply being dispatched finds one or the other. False when the entry is gone.
bool KeepWaitingForAnswer(uint64_t requestId, const std::shared_ptr<Result>& request);
// The record a late answer was written into: its entry goes, and its database row unless its
// order's report takes it (ReportTakesRecord).
void AnswerTaken(const std::string& broker, uint64_t requestId, const std::shared_ptr<Result>& record);
// Ends the wait for a late answer of that request (its lookup decided): false when the answer is
// being written in right now, which then counts.
bool StopWaitingForAnswer(uint64_t requestId);

// The broker's connection that carried these buys ended at endedAt (Unix ms): their rows keep
// that end, which bounds the time their contracts can have been bought (BrokerSession::End).
void ConnectionEnded(const std::string& broker, const std::set<uint64_t>& requestIds, int64_t endedAt);

// What became of a buy after its wait ended without an answer.
enum class BuyOutcome {
  Bought,     // its late answer came, or a lookup found its contract
  Refused,    // its late answer was the broker's refusal (Why)
  NotBought,  // the broker lists nothing of it (Why)
  Dropped,    // it could not be looked up (Why)
};
struct SettledBuy {
  std::string Broker;
  uint64_t RequestId = 0;
  BuyOutcome Outcome = BuyOutcome::Bought;
  std::string Why;
};
// Told, from whatever thread decided, of every buy settled so; the main window installs it.
void SetSettledHook(std::function<void(const SettledBuy&)> hook);
void Settled(const SettledBuy& settled);
// The late answer written into record (an order, or the broker's refusal) settled the buy.
void SettledByLateAnswer(const std::string& broker, uint64_t requestId, const Result& record);

}  // namespace unanswered
