// The Deriv feed WebCon: connecting with its log lines, the error and close handlers, the
// senders, and the dispatch of every message by its "msg_type".
#include "brokers/web_socket.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "brokers/angel_one_packet.h"
#include "brokers/broker_down.h"
#include "brokers/broker_session.h"
#include "brokers/deriv_feed_replies.h"
#include "brokers/deriv_order_replies.h"
#include "brokers/deriv_symbol_lists.h"
#include "brokers/deriv_tick_replies.h"
#include "brokers/feed_controls.h"
#include "brokers/net_socket_client.h"
#include "brokers/unanswered_buys.h"
#include "concurrency/pool.h"
#include "core/chart_hooks.h"
#include "core/guarded.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "net/url.h"
#include "service/server_interface.h"
#include "sys/clock.h"
#include "sys/settings.h"
#include "text/number_format.h"

namespace {

using Json = nlohmann::json;

constexpr char kLogSource[] = "Sarvelion";

void Log(const std::string& message) {
  GundraLog->WriteLine(kLogSource, message);
}

bool BrokerIs(const char* broker) {
  return myclass->BrokerType == std::string(broker);
}

// The feed's name in its log lines: Deriv for a Deriv account, else AngelOne.
std::string FeedName() {
  return BrokerIs("Binary") ? "Deriv" : "AngelOne";
}

void NoteBrokerMessage() {
  myclass->LastBrokerMessageTime = static_cast<int64_t>(sys::UnixMilliseconds());
}

Guarded<std::function<void(const std::shared_ptr<BrokerSession>&)>>& BrokerStartSequence() {
  static Guarded<std::function<void(const std::shared_ptr<BrokerSession>&)>> sequence;
  return sequence;
}

void Dispatch(const std::string& text) {
  const Json message = Json::parse(text, nullptr, false);
  const auto type = jsonread::ReadText(message, "msg_type");
  if (!type) return;
  // A price dispatched after its feed went down is stale: it would show a dead feed as live.
  if (*type == "ohlc") {
    if (myclass->BrokerConnected) OhlcMessage(message);
    return;
  }
  if (*type == "transaction") {
    TransactionMessage(message);
    return;
  }
  if (*type == "tick") {
    if (myclass->BrokerConnected) TickMessage(message);
    return;
  }
  const auto id = jsonread::ReadUInt64(message, "req_id");
  auto pending = id ? myclass->PendingRequests.Find(*id) : std::nullopt;
  // A reply whose requester has given up, or that answers nothing this side asked.
  if (!pending) return;
  // A requester that gave up has claimed its record already; one that is still waiting cannot
  // write its time-out while this reply is being written in. A buy's requester hands its entry
  // to a record that waits on for the answer before it claims its own: that record takes it.
  if (!ClaimResult(**pending)) {
    const auto handedOver = myclass->PendingRequests.Find(*id);
    if (!handedOver || *handedOver == *pending || !ClaimResult(**handedOver)) return;
    pending = handedOver;
  }
  Result& result = **pending;
  const ClaimedReply claimed(result);
  bool written = false;
  if (*type == "proposal") {
    written = ProposalReply(message, text, result);
  } else if (*type == "authorize") {
    written = AuthorizeReply(message, text, result);
  } else if (*type == "buy") {
    written = BuyReply(message, result);
  } else if (ErrorReply(message, result)) {
    // A refused request ends at once, whatever the reply's name.
    written = true;
  } else if (*type == "candles" || *type == "history") {
    // "history" answers the tick history and tick subscription of a "Tick" chart.
    written = CandlesReply(text, result);
  } else if (*type == "proposal_open_contract" || *type == "portfolio" || *type == "profit_table" ||
             *type == "time") {
    // The requester reads the whole text: a contract's state, the open contracts, the sold ones,
    // the broker's clock.
    written = ProposalOpenContractReply(text, result);
  } else if (*type == "trading_durations") {
    written = TradingDurationsReply(message, result);
  } else if (*type == "trading_times") {
    written = TradingTimesReply(result);
  } else if (*type == "active_symbols") {
    written = ActiveSymbolsReply(message, result);
  }
  // A dropped reply wrote nothing: the request still ends by its own time-out.
  if (!written) {
    ReleaseResult(result);
    return;
  }
  // The late answer of a buy: nobody waits for its record any more, and nothing is left to look up.
  if (result.Unanswered) {
    concurrency::RunTask([record = *pending, id = *id] { unanswered::AnswerTaken("Binary", id, record); });
  }
}

}  // namespace

std::shared_ptr<TNetSocketClient> WebSocket::Client() const {
  std::lock_guard lock(clientMutex_);
  return client_;
}

std::shared_ptr<BrokerSession> WebSocket::Session() const {
  std::lock_guard lock(clientMutex_);
  return session_;
}

std::shared_ptr<CandleSubscriptionTable> WebSocket::CandleSubscriptions() const {
  std::lock_guard lock(clientMutex_);
  return subscriptions_;
}

bool WebSocket::Carries(const BrokerSession* session) const {
  return Owns(session) && !session->Ended();
}

bool WebSocket::Owns(const BrokerSession* session) const {
  std::lock_guard lock(clientMutex_);
  return session && session == session_.get();
}

void WebSocket::Connect(const std::string& url) {
  myclass->BrokerConnected = false;
  if (FirstConnect.exchange(false)) Log("Connecting to " + FeedName() + "...");
  if (Reconnecting.exchange(false)) Log("Reconnecting to " + FeedName() + "...");
  std::shared_ptr<BrokerSession> session;
  try {
    std::shared_ptr<TNetSocketClient> client(TNetSocketClient::New(url));
    // What is sent from here on goes on this connection, whose replies still come; whatever went
    // on the one before ends with it.
    session = BrokerSession::Begin(myclass->BrokerType.Get(), myclass->BrokerAccountId.Get(),
                                   myclass->AccountType.Get(), AppIdOf(url));
    BrokerSession* own = session.get();
    client->AddEventListener(TEventType::OPEN, TEventListener([](const std::string&) {}));
    client->AddEventListener(TEventType::CLOSE,
                             TNotifyEvent([this, own](TNetSocketClient*) { OnClose(own); }));
    client->AddEventListener(TEventType::MESSAGE1, TEventListener([this, own](const std::string& text) {
                               if (Carries(own)) OnMessage(text);
                             }));
    client->AddEventListenerBinary(TEventType::MESSAGE1, [this, own](const std::vector<uint8_t>& bytes) {
      if (Carries(own)) OnMessageBinary(bytes);
    });
    client->AddEventListener(
        TEventType::ERROR1, TEventListenerError([this, own](const std::exception&, bool&) { OnError(own); }));
    // The feed's silence is judged by what its reader reads, not by when the UI thread gets to it.
    client->SetReadListener([this, own] {
      if (Carries(own)) NoteBrokerMessage();
    });
    if (BrokerIs("AngelOne")) {
      client->angelone = true;
      client->BrokerAccountToken = myclass->SessionToken.Get();
      client->BrokerAPIKey = myclass->ApiKey.Get();
      client->BrokerAccountId = myclass->BrokerToken.Get();
      client->BrokerFeedToken = myclass->FeedToken.Get();
    }
    std::shared_ptr<TNetSocketClient> replaced;
    std::shared_ptr<BrokerSession> replacedSession;
    {
      std::lock_guard lock(clientMutex_);
      replaced = std::exchange(client_, client);
      replacedSession = std::exchange(session_, session);
      subscriptions_ = std::make_shared<CandleSubscriptionTable>();
    }
    // The replaced connection ends here, outside the lock: its reader may be logging meanwhile.
    // Its reader keeps the client alive, so dropping the last reference is not enough.
    if (replacedSession) replacedSession->End();
    if (replaced) replaced->Disconnect();
    replaced.reset();
    client->Connect();
    if (!client->Connected()) {
      session->End();
      return;
    }
    {
      // A Close while the hand-shake ran ended this session: the connection is dropped and
      // nothing shows it as live. Checked and marked under the lock Close takes, so a Close
      // that comes later finds the feed marked up and takes it down again.
      std::lock_guard lock(clientMutex_);
      if (session->Ended() || session_ != session) {
        client->Disconnect();
        return;
      }
      myclass->BrokerConnected = true;
    }
    SetLabelText(myclass->ConnectionLabel, "Connected");
    Reconnecting = true;
    NoteBrokerMessage();
    Log("Connected with " + FeedName() + " successfully");
  } catch (const std::exception& error) {
    if (session) session->End();
    if (ReportConnectFailure.exchange(false)) {
      Log(FeedName() + " connect failed. Check your internet connection: " + error.what());
      Reconnecting = true;
    }
  }
}

void WebSocket::Close() {
  std::shared_ptr<TNetSocketClient> client;
  std::shared_ptr<BrokerSession> session;
  {
    std::lock_guard lock(clientMutex_);
    client = client_;
    session = session_;
  }
  // Ended first: a hand-shake under way installs nothing, and what waits on it ends.
  if (session) session->End();
  if (client) client->Disconnect();
}

bool WebSocket::SendOn(const BrokerSession& session, const std::string& text) {
  std::shared_ptr<TNetSocketClient> client;
  {
    std::lock_guard lock(clientMutex_);
    if (session_.get() != &session || session.Ended()) return false;
    client = client_;
  }
  if (!client || !client->Connected()) return false;
  client->Send(text);
  return true;
}

void WebSocket::Send(const std::string& text) {
  if (auto client = Client()) client->Send(text);
}

void WebSocket::OnError(BrokerSession* session) {
  if (!Owns(session)) return;
  session->End();
  ShowBrokerDown();
  Log("Connection failed with " + FeedName());
  ReportConnectFailure = false;
  Reconnecting = true;
}

void WebSocket::OnClose(BrokerSession* session) {
  if (!Owns(session)) return;
  session->End();
  // No price of the dead feed stays: the label stays empty until a new connection's live bars come.
  ShowBrokerDown();
  Log("Connection failed with " + (BrokerIs("Quotex") ? std::string("Quotex") : FeedName()));
}

void WebSocket::OnMessage(const std::string& text) {
  NoteBrokerMessage();
  if (!BrokerIs("Binary")) return;
  try {
    Dispatch(text);
  } catch (const std::exception&) {
    // A message this side cannot take is dropped; the feed goes on with the next one.
  }
}

void WebSocket::OnMessageBinary(const std::vector<uint8_t>& bytes) {
  NoteBrokerMessage();
  if (!BrokerIs("AngelOne")) return;
  if (std::string(bytes.begin(), bytes.end()) == PongText) return;
  // A packet too short to hold a price is dropped like an unreadable text message.
  const auto price = ReadAngelOnePacket(bytes.data(), bytes.size());
  if (!price) return;
  if (price->Token == myclass->CurrentSymbolValue.Get()) {
    ShowBrokerPrice(text::FormatGeneral(price->Price));
  }
  TickCharts(price->Token, std::nullopt, price->Bar());
  OrderViewModel->ModifyClosePriceAndProfit1(price->Token, price->Price);
}

bool WebSocket::replace(std::string& text, const std::string& from, const std::string& to) {
  return ::replace(text, from, to);
}

bool SendMessageWeb(const BrokerSession& session, const std::string& text) {
  return WebCon->SendOn(session, text);
}

std::optional<int64_t> AppIdOf(const std::string& url) {
  const auto parsed = net::ParseUrl(url);
  if (!parsed) return std::nullopt;
  const std::string& query = parsed->query;
  for (std::size_t at = 0; at <= query.size();) {
    const std::size_t next = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, next - at);
    if (pair.rfind("app_id=", 0) == 0) {
      const std::string value = pair.substr(7);
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 18)
        return std::nullopt;
      return std::stoll(value);
    }
    at = next + 1;
  }
  return std::nullopt;
}

void SetBrokerStartSequence(std::function<void(const std::shared_ptr<BrokerSession>& session)> sequence) {
  BrokerStartSequence() = std::move(sequence);
}

bool ConnectDerivFeed(const std::function<bool()>& closed) {
  // Nothing sent on the earlier connection can be answered now, also when its peer closed it and
  // no close of the sessions went through: its requests end with it, an order as not answered,
  // before this connection's start sequence looks the orders up.
  WebCon->Close();
  WebCon->Connect(sys::Setting("SARVELION_DERIV_URL"));
  const auto session = WebCon->Session();
  if (!myclass->BrokerConnected || !session || session->Ended()) return false;
  if (closed && closed()) {
    WebCon->Close();
    myclass->BrokerConnected = false;
    return false;
  }
  if (auto sequence = BrokerStartSequence().Get()) sequence(session);
  return true;
}
