// The Quotex requests: sign-in with socket connect, orders and candle history. Each request
// registers its Result before its text goes out and waits for the message handler to complete it.
#include "brokers/quotex_broker.h"

#include <mutex>

#include "brokers/broker_session.h"
#include "brokers/deriv_request_id.h"
#include "brokers/http_client_broker.h"
#include "brokers/pending_requests.h"
#include "brokers/quotex_callbacks.h"
#include "brokers/quotex_waits.h"
#include "brokers/unanswered_buys.h"
#include "core/logger.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "sys/clock.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kBrokerType[] = "Quotex";

void Log(const std::string& message) {
  GundraLog->WriteLine("Sarvelion", message);
}

// Only GetHistory enters history requests; this keeps its look-up and insert one step.
std::mutex g_historyEntry;

}  // namespace

std::string QuotexEventText(const std::string& event, const Json& argument) {
  return "42" + Json::array({event, argument}).dump(-1, ' ', false, Json::error_handler_t::replace);
}

nlohmann::json QuotexEventArgument(const std::string& text) {
  const nlohmann::json event =
      nlohmann::json::parse(text.size() > 2 ? text.substr(2) : std::string(), nullptr, false);
  return event.is_array() && event.size() == 2 ? event[1] : nlohmann::json();
}

int32_t IsDemoValue(const std::string& accountType) {
  return accountType == "Real" ? 0 : 1;
}

uint64_t NextQuotexRequestId() {
  static DerivRequestIdGenerator generator;
  return generator.Next(static_cast<uint64_t>(sys::UnixSeconds()));
}

bool QuotexBroker::SendText(const std::string& text) const {
  SendFunctionType send = Send.load();
  if (!send) return false;
  send(text.c_str());
  return true;
}

std::shared_ptr<Result> QuotexBroker::Login(const std::string& email, const std::string& password, bool quiet,
                                            std::optional<uint64_t> signIns) {
  auto result = std::make_shared<Result>();
  const uint64_t generation = signIns.value_or(clientBroker->Generation());
  try {
    // A kept session the site refuses is replaced in the same call: one fresh sign-in follows,
    // unless a Logout came meanwhile.
    for (bool again = false;; again = true) {
      const auto signIn = clientBroker->Authorize(email, password, generation);
      if (!signIn->Success) return result;
      result = std::make_shared<Result>();
      result->Success = true;
      if (!ConnectAndWait(email, quiet, *result)) return result;
      const bool kept = signIn->Message == "Logged in";
      if (again || !kept || myclass->BrokerConnected || !clientBroker->SessionTokenFor(email).empty())
        return result;
    }
  } catch (...) {
    Log("Error occured while processing authorize request");
  }
  return result;
}

bool QuotexBroker::ConnectAndWait(const std::string& email, bool quiet, Result& result) {
  if (!quiet) Log("Logging in Qoutex account id: " + email);
  myclass->QuotexReadyEvent.Reset();
  ConnectFunctionType connect = Connect.load();
  if (!connect) {
    Log("Error occured while processing authorize request");
    return false;
  }
  // Nothing sent on an earlier socket can be answered now, also when the broker closed it and no
  // close of the sessions went through: its session ends with its requests, an order as not
  // answered, which the closed-order lists of this socket decide.
  BrokerSession::Begin(kBrokerType, myclass->BrokerAccountId.Get(), myclass->AccountType.Get());
  connect();
  // Set by the ready list, and by the site's refusal of the session, which ends the wait early.
  const bool answered = myclass->QuotexReadyEvent.WaitFor(quotex::Scaled(quotex::kReadyTimeout));
  myclass->QuotexLoginTime = static_cast<int64_t>(sys::UnixMilliseconds());
  if (!answered) {
    Log("Authorize request timed out");
    Log("Check your internet connection");
    result.Error = "Authorize request timed out";
    // A session the site left unanswered is not used for the next attempt.
    RefuseUnansweredAuthorization();
  }
  return true;
}

int64_t QuotexBroker::CalculateExpiry(ExpiryEnum seconds) {
  return CalculateExpiryAt(sys::UnixSeconds(), seconds);
}

int64_t QuotexBroker::CalculateExpiryAt(int64_t nowUnixSeconds, ExpiryEnum seconds) {
  int64_t second = nowUnixSeconds % 60;
  if (second < 0) second += 60;
  const int64_t minuteStart = nowUnixSeconds - second;
  int64_t minutes = 0;
  switch (seconds) {
    case Seconds60:
    case Seconds120:
    case Seconds180:
    case Seconds240:
    case Seconds300:
      // An order in the second half of a minute runs into the minute after.
      minutes = seconds / 60 + (second >= 30 ? 1 : 0);
      break;
  }
  return minuteStart + minutes * 60;
}

std::string QuotexBroker::OrderText(const std::string& code, int32_t amount, int64_t time,
                                    const std::string& action, int32_t isDemo, uint64_t requestId,
                                    int32_t optionType) {
  Json order = Json::object();
  order["asset"] = code;
  order["amount"] = amount;
  order["time"] = time;
  order["action"] = action;
  order["isDemo"] = isDemo;
  order["requestId"] = requestId;
  order["optionType"] = optionType;
  order["tournamentId"] = 0;
  return QuotexEventText("orders/open", order);
}

std::shared_ptr<Result> QuotexBroker::SendOrder(const std::string& symbol, const std::string& action,
                                                int32_t amount, ExpiryEnum seconds, const std::string&,
                                                int32_t source, int32_t identifier, int32_t step,
                                                const std::string& strategyId, uint64_t publisherOrderId,
                                                const std::string& logSource) {
  const uint64_t requestId = NextQuotexRequestId();
  auto result = std::make_shared<Result>();
  result->RequestId = requestId;
  const auto refuse = [&result](const std::string& reason) {
    Log("Order send request failed");
    Log(reason);
    result->Error = reason;
    return result;
  };
  try {
    const auto session = BrokerSession::Current(kBrokerType);
    if (!myclass->BrokerConnected || !session) return refuse("Not Connected");
    result->Session = session;
    const auto listed = SymbolCollection->Symbol(symbol);
    if (!listed) return refuse("Symbol not found in list");
    if (!listed->ExchangeIsOpen) return refuse("Market closed");
    const int64_t expiry = CalculateExpiry(seconds);
    const auto instrument = SymbolCollection->Symbol(symbol);
    if (!instrument) {
      Log("Symbol not found in symbol list");
      result->Error = "Symbol not found in symbol list";
      return result;
    }
    const bool otc = symbol.find("OTC") != std::string::npos;
    const int32_t isDemo = IsDemoValue(myclass->AccountType.Get());
    const std::string text = OrderText(instrument->Symbol, amount, otc ? int64_t{seconds} : expiry, action,
                                       isDemo, requestId, otc ? 100 : 1);
    result->LogSource = logSource;
    result->Identifier = identifier;
    result->Source = source;
    result->Step = step;
    result->StrategyId = strategyId;
    result->PublisherOrderId = publisherOrderId;
    result->Request = text;
    // The account the order is placed on, whatever is active when its answer comes.
    result->BrokerAccountId = myclass->BrokerAccountId.Get();
    result->BrokerAccountType = myclass->BrokerAccountType.Get();
    result->AccountType = myclass->AccountType.Get();

    if (!myclass->PendingRequests.Contains(requestId)) myclass->PendingRequests.Insert(requestId, result);
    // Written down before the text goes out, so that a kill leaves the order to look up.
    const bool recorded = unanswered::Record(unanswered::Of(kBrokerType, requestId, *result), session.get());
    // Answered, refused or never sent: nothing is left to look up.
    struct Forget {
      const bool& recorded;
      const std::shared_ptr<Result>& result;
      uint64_t id;
      ~Forget() {
        if (recorded && !result->Unanswered) unanswered::Forget(kBrokerType, id);
      }
    } forget{recorded, result, requestId};
    // Its socket closed meanwhile: nothing goes out on the next one.
    if (session->Ended()) {
      myclass->PendingRequests.EraseIf(requestId, result);
      return refuse("Not Connected");
    }
    if (!SendText(text)) {
      myclass->PendingRequests.EraseIf(requestId, result);
      Log("Error occured while processing SendOrder request");
      return result;
    }
    result->Completed.WaitFor(quotex::Scaled(quotex::kReplyTimeout));
    // Whoever takes the entry out owns the rest of the Result: the handler when the reply came,
    // this request when it did not. A handler that took it is completing it right now. An order
    // the broker has not answered may yet be placed: its entry passes to a record of its own that
    // takes the answer when it comes.
    if (unanswered::KeepWaitingForAnswer(requestId, result)) {
      Log("SendOrder request not answered yet: the order is taken when Quotex answers");
      result->Error = "SendOrder request not answered yet";
      result->Unanswered = true;
    } else if (myclass->PendingRequests.EraseIf(requestId, result)) {
      Log("SendOrder request timed out");
      Log("Check your internet connection");
      result->Error = "SendOrder request timed out";
    } else {
      result->Completed.WaitFor(quotex::Scaled(quotex::kReplyTimeout));
    }
  } catch (...) {
    Log("Error occured while processing SendOrder request");
  }
  return result;
}

std::string QuotexBroker::GetHistory(const std::string& code, int32_t period, int32_t) {
  const std::string key = code + std::to_string(period);
  std::string reply;
  const auto refuse = [](const std::string& reason) {
    Log("Get history request failed");
    Log(reason);
    return std::string();
  };
  try {
    const auto session = BrokerSession::Current(kBrokerType);
    if (!myclass->BrokerConnected || !session) return refuse("Not Connected");
    const auto listed = SymbolCollection->Name(code);
    if (!listed) return refuse("Symbol not found in list");
    if (!listed->ExchangeIsOpen) return refuse("Market closed");

    // A request for a key that is pending already waits for that request's reply, since one
    // reply answers both.
    std::shared_ptr<Result> result;
    {
      std::lock_guard lock(g_historyEntry);
      if (auto pending = myclass->PendingHistory.Find(key)) {
        result = *pending;
      } else {
        result = std::make_shared<Result>();
        result->Session = session;
        myclass->PendingHistory.Insert(key, result);
      }
    }
    Json asset = Json::object();
    asset["asset"] = code;
    asset["period"] = period;
    Json notification = Json::object();
    notification["asset"] = code;
    notification["version"] = "1.0.0";
    SendText(QuotexEventText("instruments/update", asset));
    SendText(QuotexEventText("chart_notification/get", notification));
    SendText(QuotexEventText("depth/unfollow", code));
    SendText(QuotexEventText("depth/follow", code));

    const bool replied = result->Completed.WaitFor(quotex::Scaled(quotex::kReplyTimeout));
    if (myclass->PendingHistory.EraseIf(key, result)) {
      // Nobody answered: release any request that shares this entry, with an empty reply.
      result->Completed.Set();
    } else {
      result->Completed.WaitFor(quotex::Scaled(quotex::kReplyTimeout));
    }
    reply = result->Payload;
    if (!replied && reply.empty()) {
      Log("Get history request timed out");
      Log("Check your internet connection");
    }
  } catch (...) {
    Log("Error occured while processing get history request");
  }
  return reply;
}
