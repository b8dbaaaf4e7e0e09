// DerivBroker: request texts (members in the broker's documented order), the pending-table
// round trip with its time-out, and the failure log lines.
#include "brokers/deriv_broker.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "brokers/broker_session.h"
#include "brokers/deriv_buy_lookup.h"
#include "brokers/deriv_request_id.h"
#include "brokers/pending_requests.h"
#include "brokers/unanswered_buys.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/static.h"
#include "sys/clock.h"

namespace {

// How often a requester whose wait ended looks again at a reply that is being written in.
constexpr std::chrono::milliseconds kClaimPoll{20};

constexpr char kLogSource[] = "Sarvelion";
constexpr char kBrokerType[] = "Binary";

using Json = nlohmann::ordered_json;

// A request object built with a fresh id as its last member; dump() is compact and throws on
// text that is not UTF-8.
std::pair<uint64_t, std::string> WithNewId(Json request) {
  const uint64_t id = NextDerivRequestId();
  request["req_id"] = id;
  return {id, request.dump()};
}

Json TicksHistory(const std::string& symbol, int32_t granularity, int32_t count) {
  Json request;
  request["ticks_history"] = symbol;
  request["adjust_start_time"] = 1;
  request["count"] = count;
  request["style"] = "candles";
  request["granularity"] = granularity;
  request["end"] = "latest";
  return request;
}

Json TickHistory(const std::string& symbol, int32_t count) {
  Json request;
  request["ticks_history"] = symbol;
  request["adjust_start_time"] = 1;
  request["count"] = count;
  request["style"] = "ticks";
  request["end"] = "latest";
  return request;
}

}  // namespace

std::shared_ptr<Result> DerivBroker::RoundTrip(std::shared_ptr<Result> result, const Builder& build,
                                               const Texts& texts, const std::function<void(uint64_t)>& sent,
                                               std::shared_ptr<BrokerSession> session) {
  if (!session) session = BrokerSession::Current(kBrokerType);
  uint64_t id = 0;
  bool registered = false;
  try {
    auto [requestId, text] = build();
    id = requestId;
    // Without a connection of its own nothing goes out: this request ends now, and only this one.
    if (!session || session->Ended()) {
      result->Error = kRequestNotSent;
      result->NotSent = !result->Request.empty();
      return result;
    }
    result->Session = session;
    // An id already waiting keeps its entry; this request then ends by time-out.
    if (!myclass->PendingRequests.Contains(id)) {
      myclass->PendingRequests.Insert(id, result);
      registered = true;
    }
    if (sent) sent(id);
    // A request its connection's close ended before it went out is not sent on the next one; an
    // order so ended was placed nowhere and is no order to look up. One whose connection is gone by
    // now (or not up yet) ends as not sent.
    if (result->Completed.IsSet()) {
      result->NotSent = !result->Request.empty();
      result->Unanswered = false;
    } else if (!SendFunction(*session, text)) {
      if (registered) {
        EndUnsentRequest(id, result);
      } else {
        result->Error = kRequestNotSent;
        result->NotSent = !result->Request.empty();
        return result;
      }
    }
    bool replied = result->Completed.WaitFor(ReplyTimeout.load());
    // A buy the broker may yet have executed keeps its entry, in a record of its own that takes
    // the answer when it comes. Only this request's own entry goes: an entry that another request
    // holds under the same id stays for that request.
    const bool waitsOn =
        !replied && texts.Unanswered && registered && unanswered::KeepWaitingForAnswer(id, result);
    if (!waitsOn) myclass->PendingRequests.EraseIf(id, result);
    registered = false;
    // A reply being written in right now finishes first and counts; one that completed between
    // the end of the wait and the removal counts too.
    while (!replied && !ClaimResult(*result)) replied = result->Completed.WaitFor(kClaimPoll);
    if (replied && waitsOn) unanswered::StopWaitingForAnswer(id);
    if (!replied && waitsOn) {
      GundraLog->WriteLine(kLogSource, texts.Unanswered);
      result->Error = texts.Unanswered;
      result->Unanswered = true;
    } else if (!replied) {
      GundraLog->WriteLine(kLogSource, texts.TimedOut);
      GundraLog->WriteLine(kLogSource, "Check your internet connection");
      result->Error = texts.TimedOut;
    }
  } catch (const std::exception&) {
    // A failed request leaves no entry behind for a reply that would complete a dead record.
    if (registered) myclass->PendingRequests.EraseIf(id, result);
    GundraLog->WriteLine(kLogSource, texts.Failed);
  }
  return result;
}

void DerivBroker::SendUnregistered(const std::string& text) {
  if (const auto session = BrokerSession::Current(kBrokerType)) SendFunction(*session, text);
}

std::shared_ptr<Result> DerivBroker::OpenOrderProposal(uint64_t contractId) {
  return RoundTrip(std::make_shared<Result>(),
                   [&] {
                     Json request;
                     request["proposal_open_contract"] = 1;
                     request["contract_id"] = contractId;
                     return WithNewId(std::move(request));
                   },
                   {"Open order proposal request timed out",
                    "Error occured while processing open order proposal request"});
}

std::shared_ptr<Result> DerivBroker::SendOrder(const std::string& requestText, uint64_t requestId,
                                               int32_t source, int32_t identifier, int32_t step,
                                               const std::string& strategyId, uint64_t publisherOrderId,
                                               const std::string& logSource) {
  auto result = std::make_shared<Result>();
  result->Source = source;
  result->Identifier = identifier;
  result->Step = step;
  result->StrategyId = strategyId;
  result->PublisherOrderId = publisherOrderId;
  result->LogSource = logSource;
  result->Request = requestText;
  result->RequestId = requestId;
  // The account the order is bought on, whatever is active when its answer comes.
  result->BrokerAccountId = myclass->BrokerAccountId.Get();
  result->BrokerAccountType = myclass->BrokerAccountType.Get();
  result->AccountType = myclass->AccountType.Get();
  bool recorded = false;
  auto bought = RoundTrip(
      result,
      [&] {
        return std::pair{requestId, requestText};
      },
      {"SendOrder request timed out", "Error occured while processing SendOrder request",
       "SendOrder request not answered yet: the order is taken when Deriv answers"},
      // Written down before the text goes out, so that a kill leaves the buy to look up.
      [&](uint64_t) {
        recorded = unanswered::Record(unanswered::Of(kBrokerType, requestId, *result), result->Session.get());
      });
  // Refused or never sent: nothing is left to look up. A bought order's report removes the row.
  if (recorded && !bought->Unanswered && !bought->ReportTakesRecord)
    unanswered::Forget(kBrokerType, requestId);
  // Not answered while its connection lasts: looked up on it soon, not only once it is gone.
  if (bought->Unanswered && bought->Session && !bought->Session->Ended())
    LookUpUnansweredDerivBuysSoon(bought->Session);
  return bought;
}

std::shared_ptr<Result> DerivBroker::SendOrderCopy(const std::string& requestText, uint64_t requestId,
                                                   int32_t identifier, const std::string& strategyId,
                                                   uint64_t publisherOrderId) {
  return SendOrder(requestText, requestId, CopiedOrder, identifier, 1, strategyId, publisherOrderId,
                   kLogSource);
}

std::string DerivBroker::GetHistory(const std::string& symbol, int32_t granularity, int32_t count) {
  auto result = RoundTrip(
      std::make_shared<Result>(), [&] { return WithNewId(TicksHistory(symbol, granularity, count)); },
      {"Get history request timed out", "Error occured while processing get history request"});
  return result->Payload;
}

std::shared_ptr<Result> DerivBroker::SubscribeCandle(const std::string& symbol, int32_t granularity) {
  return RoundTrip(
      std::make_shared<Result>(),
      [&] {
        Json request = TicksHistory(symbol, granularity, 1);
        request["subscribe"] = 1;
        return WithNewId(std::move(request));
      },
      {"Subscribe candle request timed out", "Error occured while processing subscribe candle request"});
}

std::string DerivBroker::GetTickHistory(const std::string& symbol, int32_t count) {
  auto result =
      RoundTrip(std::make_shared<Result>(), [&] { return WithNewId(TickHistory(symbol, count)); },
                {"Get history request timed out", "Error occured while processing get history request"});
  return result->Payload;
}

std::shared_ptr<Result> DerivBroker::SubscribeTicks(const std::string& symbol) {
  return RoundTrip(
      std::make_shared<Result>(),
      [&] {
        Json request = TickHistory(symbol, 1);
        request["subscribe"] = 1;
        return WithNewId(std::move(request));
      },
      {"Subscribe candle request timed out", "Error occured while processing subscribe candle request"});
}

std::shared_ptr<Result> DerivBroker::TradingDurations() {
  return RoundTrip(
      std::make_shared<Result>(),
      [] {
        return WithNewId(Json{{"trading_durations", 1}});
      },
      {"Trading durations request timed out", "Error occured while processing trading durations request"});
}

std::shared_ptr<Result> DerivBroker::TradingTimes() {
  return RoundTrip(
      std::make_shared<Result>(),
      [] {
        return WithNewId(Json{{"trading_times", "today"}});
      },
      {"Trading times request timed out", "Error occured while processing trading times request"});
}

std::shared_ptr<Result> DerivBroker::ActiveSymbols() {
  return RoundTrip(
      std::make_shared<Result>(),
      [] {
        return WithNewId(Json{{"active_symbols", "brief"}});
      },
      {"Active symbols request timed out", "Error occured while processing active symbols request"});
}

std::shared_ptr<Result> DerivBroker::Authorize() {
  return RoundTrip(std::make_shared<Result>(),
                   [] {
                     return WithNewId(Json{{"authorize", myclass->BrokerToken.Get()}});
                   },
                   {"Authorize request timed out", "Error occured while processing authorize request"});
}

std::shared_ptr<Result> DerivBroker::PriceProposal(const std::string& requestText, uint64_t requestId) {
  return RoundTrip(
      std::make_shared<Result>(),
      [&] {
        return std::pair{requestId, requestText};
      },
      {"Price proposal request timed out", "Error occured while processing price proposal request"});
}

std::shared_ptr<Result> DerivBroker::Portfolio(const std::shared_ptr<BrokerSession>& session) {
  return RoundTrip(
      std::make_shared<Result>(),
      [] {
        return WithNewId(Json{{"portfolio", 1}});
      },
      {"Portfolio request timed out", "Error occured while processing portfolio request"}, {}, session);
}

std::shared_ptr<Result> DerivBroker::ProfitTable(int64_t sinceUnixSeconds,
                                                 const std::shared_ptr<BrokerSession>& session) {
  return RoundTrip(
      std::make_shared<Result>(),
      [&] {
        Json request;
        request["profit_table"] = 1;
        // Without it the rows carry no short code, which alone names their symbol.
        request["description"] = 1;
        request["date_from"] = std::to_string(sinceUnixSeconds);
        request["limit"] = kProfitTableLimit;
        // Newest first: a full reply leaves out the oldest sales, which the lookup then knows it
        // cannot reach.
        request["sort"] = "DESC";
        return WithNewId(std::move(request));
      },
      {"Profit table request timed out", "Error occured while processing profit table request"}, {}, session);
}

std::shared_ptr<Result> DerivBroker::ServerTime(const std::shared_ptr<BrokerSession>& session) {
  const auto askedAt = static_cast<int64_t>(sys::UnixMilliseconds());
  auto result = RoundTrip(
      std::make_shared<Result>(),
      [] {
        return WithNewId(Json{{"time", 1}});
      },
      {"Server time request timed out", "Error occured while processing server time request"}, {}, session);
  const auto answeredAt = static_cast<int64_t>(sys::UnixMilliseconds());
  if (!result->Success) return result;
  const auto reply = nlohmann::json::parse(result->Message, nullptr, false);
  const auto brokerSeconds = jsonread::ReadUInt64(reply, "time");
  if (brokerSeconds && session) {
    session->NoteBrokerTime(static_cast<int64_t>(*brokerSeconds), askedAt, answeredAt);
  } else {
    result->Success = false;
  }
  return result;
}

void DerivBroker::TransactionStream() {
  try {
    Json request;
    request["transaction"] = 1;
    request["subscribe"] = 1;
    SendUnregistered(WithNewId(std::move(request)).second);
  } catch (const std::exception&) {
    GundraLog->WriteLine(kLogSource, "Error occured while processing transaction stream request");
  }
}

void DerivBroker::Ping() {
  if (!SendFunction) return;
  Json request;
  request["ping"] = 1;
  request["req_id"] = 5;
  SendUnregistered(request.dump());
}
