// DerivBroker: builds the requests of the Deriv web-socket API, registers each in the pending
// table of the session state and waits for the feed's dispatch to complete it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/result.h"

class BrokerSession;

// How long a request waits for its reply.
inline constexpr std::chrono::milliseconds kDerivReplyTimeout{10000};
// How long after a buy's wait ended without an answer, on a connection that lasts, its lookup on
// that connection runs: time for a late answer, and well within 30 s of the wait's end.
inline constexpr std::chrono::milliseconds kLiveLookupAfter{15000};
// The most sold contracts one "profit_table" reply lists (the broker's own maximum).
inline constexpr int kProfitTableLimit = 500;

class DerivBroker {
 public:
  // Writes one request text (UTF-8) to the broker on the connection session, and only there;
  // false when that connection is not up (then nothing went out). Empty until the main window
  // installs the feed's sender. Set once, before any request is made.
  std::function<bool(const BrokerSession& session, const std::string& text)> SendFunction;

  // The wait for a reply; kDerivReplyTimeout except in tests.
  std::atomic<std::chrono::milliseconds> ReplyTimeout{kDerivReplyTimeout};
  // kLiveLookupAfter except in tests.
  std::atomic<std::chrono::milliseconds> LiveLookupAfter{kLiveLookupAfter};

  // The waiting requests block the calling thread until the reply came or the wait ran out;
  // replies are dispatched on the UI thread, so they are never called there. Each goes on the
  // Deriv connection that lasts when it is made (BrokerSession::Current), or on the one given, and
  // ends with that connection; one that finds no connection ends at once as not sent, alone.
  std::shared_ptr<Result> OpenOrderProposal(uint64_t contractId);
  std::shared_ptr<Result> SendOrder(const std::string& requestText, uint64_t requestId, int32_t source,
                                    int32_t identifier, int32_t step, const std::string& strategyId,
                                    uint64_t publisherOrderId, const std::string& logSource);
  std::shared_ptr<Result> SendOrderCopy(const std::string& requestText, uint64_t requestId,
                                        int32_t identifier, const std::string& strategyId,
                                        uint64_t publisherOrderId);
  // The whole "candles" reply, or an empty text when none came or the request failed.
  std::string GetHistory(const std::string& symbol, int32_t granularity, int32_t count);
  std::shared_ptr<Result> SubscribeCandle(const std::string& symbol, int32_t granularity);
  // The "Tick" time frame: the broker offers no one-second candles, so its last count ticks
  // ("style": "ticks"; the whole "history" reply, or an empty text) and their live stream (the
  // first reply's text in Payload; the ticks follow as "tick" messages).
  std::string GetTickHistory(const std::string& symbol, int32_t count);
  std::shared_ptr<Result> SubscribeTicks(const std::string& symbol);
  std::shared_ptr<Result> TradingDurations();
  std::shared_ptr<Result> TradingTimes();
  std::shared_ptr<Result> ActiveSymbols();
  std::shared_ptr<Result> Authorize();
  std::shared_ptr<Result> PriceProposal(const std::string& requestText, uint64_t requestId);
  // The account's open contracts ("portfolio") and its contracts sold since a moment
  // ("profit_table", Unix seconds: the newest kProfitTableLimit of them, each with its short
  // code): on a reply Success is set and Message holds the whole text.
  std::shared_ptr<Result> Portfolio(const std::shared_ptr<BrokerSession>& session);
  std::shared_ptr<Result> ProfitTable(int64_t sinceUnixSeconds,
                                      const std::shared_ptr<BrokerSession>& session);
  // The broker's clock ("time"): Success set and Message the whole reply; the session notes the
  // difference from this clock (BrokerSession::NoteBrokerTime).
  std::shared_ptr<Result> ServerTime(const std::shared_ptr<BrokerSession>& session);

  // Sent on the current connection without registering or waiting; nothing when none lasts.
  void TransactionStream();
  void Ping();

 private:
  struct Texts {
    const char* TimedOut;
    const char* Failed;
    // A buy only: its wait ended without an answer, which is still taken when it comes.
    const char* Unanswered = nullptr;
  };
  // Builds the request (its id and text), registers, sends and waits, on session (the current
  // Deriv connection when null).
  using Builder = std::function<std::pair<uint64_t, std::string>()>;
  // sent, when given, runs with the id just before the text goes out.
  std::shared_ptr<Result> RoundTrip(std::shared_ptr<Result> result, const Builder& build, const Texts& texts,
                                    const std::function<void(uint64_t id)>& sent = {},
                                    std::shared_ptr<BrokerSession> session = nullptr);
  // Sends a text that waits for nothing on the current connection.
  void SendUnregistered(const std::string& text);
};

extern DerivBroker* DerivCon;
