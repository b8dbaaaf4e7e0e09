// The Quotex message handler: answers the socket's opening with the authorization, asks for the
// account data once authorized, and turns each binary message into its effect (balance, ticks,
// instrument list, history reply, closed orders, order reply).
#include "brokers/quotex_callbacks.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/broker_down.h"
#include "brokers/broker_session.h"
#include "brokers/feed_controls.h"
#include "brokers/http_client_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_hooks.h"
#include "brokers/quotex_waits.h"
#include "brokers/unanswered_buys.h"
#include "concurrency/pool.h"
#include "core/chart_hooks.h"
#include "core/chart_release.h"
#include "core/closed_order_collection.h"
#include "core/guarded.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_interface.h"
#include "sys/clock.h"
#include "text/number_format.h"
#include "text/time_format.h"

std::atomic<bool> orderclose{false};
std::atomic<bool> balanceupdate{false};
std::atomic<bool> getchart{true};
std::atomic<double> balance{0};

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSource = "Sarvelion";
constexpr const char* kTimeFormat = "%d-%m-%Y %H:%M:%S";
constexpr char kBrokerType[] = "Quotex";

void Send(const std::string& text) {
  if (QuotexBroker::SendFunctionType send = QuotexCon->Send.load()) send(text.c_str());
}

// Elements of an array, members of an object; a plain value has none.
size_t Size(const Json& value) {
  return value.is_array() || value.is_object() ? value.size() : 0;
}

// An element or member as text: a text as it stands, a number as its decimal text, a boolean as
// "true" or "false". Anything else has no text.
std::optional<std::string> TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number_float()) return text::FormatGeneral(value.get<double>());
  return std::nullopt;
}

std::optional<std::string> TextOf(const Json& object, const char* key) {
  const Json* member = jsonread::Member(object, key);
  return member ? TextOf(*member) : std::nullopt;
}

// A moment in Unix seconds, possibly with a fraction, cut to whole seconds.
std::optional<int64_t> SecondsOf(const Json& value) {
  const auto seconds = jsonread::ReadDouble(value);
  if (!seconds || *seconds < 0 || *seconds >= 9.2e18) return std::nullopt;
  return static_cast<int64_t>(*seconds);
}

std::optional<int64_t> SecondsOf(const Json& object, const char* key) {
  const Json* member = jsonread::Member(object, key);
  return member ? SecondsOf(*member) : std::nullopt;
}

// The session token of this connection's authorization until the site accepts it; empty when
// none is waiting for an answer.
Guarded<std::string> g_unansweredSession;

// The socket is authorized only with a sign-in of the active account; a connection opened for
// an account that is no longer active, or before its sign-in, is left unauthorized.
void Authorize(const std::string& accountType) {
  const std::string email = myclass->BrokerEmail.Get();
  const std::string session = clientBroker->SessionTokenFor(email);
  if (session.empty()) {
    GundraLog->WriteLine(
        kSource, "Quotex authorization not sent: account id " + QuotexEmail(email) + " is not signed in");
    return;
  }
  g_unansweredSession = session;
  Json authorization = Json::object();
  authorization["session"] = session;
  authorization["isDemo"] = IsDemoValue(accountType);
  Send(QuotexEventText("authorization", authorization));
}

void HandleText(const std::string& text) {
  const std::string accountType = myclass->AccountType.Get();
  if (text == "40") Authorize(accountType);
  // The site ends the namespace of a socket whose session it does not accept.
  if (text == "41") RefuseUnansweredAuthorization();
  if (text == R"(42["s_authorization"])") {
    g_unansweredSession = std::string();
    GundraLog->WriteLine(kSource, "Quotex connected sucessfully");
    Json change = Json::object();
    change["demo"] = IsDemoValue(accountType);
    change["tournamentId"] = 0;
    Send(QuotexEventText("account/change", change));
    for (const char* request : {"tick", "balance/list", "indicator/list", "drawing/list", "pending/list"})
      Send(std::string(R"(42[")") + request + R"("])");
  }
  if (text.find("orders/closed") != std::string::npos) orderclose = true;
  if (text.find("balance/list") != std::string::npos) balanceupdate = true;
}

void ApplyBalance(const Json& value) {
  const char* key = myclass->AccountType == std::string("Demo") ? "demoBalance" : "liveBalance";
  if (const auto amount = jsonread::ReadDouble(value, key)) balance = *amount;
}

void ApplyTick(const Json& value) {
  // A price of a session shown down is stale: it would show a dead socket as live.
  if (!myclass->BrokerConnected) return;
  const Json& tick = value[0];
  const auto code = TextOf(tick[0]);
  const auto time = SecondsOf(tick[1]);
  const auto price = jsonread::ReadDouble(tick[2]);
  if (!code || !time || !price) return;

  if (*code == myclass->CurrentSymbolValue.Get()) {
    ShowBrokerPrice(myclass->CurrentSymbol.Get() + " " +
                    text::FormatGeneral(*price, text::UserDecimalSeparator()));
  }
  if (ChartHook.ChartSymbolValue && QuotexWindowHooks.ChartOnTick) {
    const ChartListUse use;
    for (ChartEx* chart : myclass->Charts.Get())
      if (chart && ChartHook.ChartSymbolValue(chart) == *code)
        QuotexWindowHooks.ChartOnTick(chart, *time, *price);
  }
  OrderViewModel->ModifyClosePriceAndProfit1(*code, *price);
}

// One instrument of the list, or nothing when an element it needs is missing or of another type.
std::optional<ActiveSymbol> InstrumentOf(const Json& entry) {
  if (!entry.is_array() || entry.size() < 20) return std::nullopt;
  ActiveSymbol symbol;
  const auto code = TextOf(entry[1]);
  auto name = TextOf(entry[2]);
  const auto digits = jsonread::ReadInt32(entry[4]);
  const auto open = TextOf(entry[14]);
  const auto payoutShort = jsonread::ReadDouble(entry[18]);
  const auto payoutLong = jsonread::ReadDouble(entry[19]);
  if (!code || !name || !digits || !open || !payoutShort || !payoutLong || !entry[12].is_array())
    return std::nullopt;
  for (const Json& duration : entry[12]) {
    if (!duration.is_array() || duration.empty()) return std::nullopt;
    const auto seconds = jsonread::ReadInt32(duration[0]);
    if (!seconds) return std::nullopt;
    symbol.Durations.push_back(*seconds);
  }
  if (const auto slash = name->find('/'); slash != std::string::npos) name->erase(slash, 1);
  symbol.Symbol = *code;
  symbol.Name = *name;
  symbol.Digits = *digits;
  symbol.ExchangeIsOpen = *open == "true";
  symbol.AllowForwardStarting = false;
  // "0." then Digits - 1 zeros and a 1: 5 decimals give 0.00001, 0 or 1 decimals 0.1.
  symbol.Pip = std::pow(10.0, -static_cast<double>(std::max(1, *digits)));
  symbol.PayoutShort = *payoutShort;
  symbol.PayoutLong = *payoutLong;
  return symbol;
}

void ReloadCharts() {
  concurrency::RunTask([] {
    std::this_thread::sleep_for(quotex::Scaled(quotex::kChartReloadPause));
    const ChartListUse use;
    for (ChartEx* chart : myclass->Charts.Get()) {
      if (QuotexWindowHooks.ChartLoad) QuotexWindowHooks.ChartLoad(chart);
      std::this_thread::sleep_for(quotex::Scaled(quotex::kChartReloadPause));
    }
  });
}

void ApplyInstrumentList(const Json& value) {
  // An unreadable entry costs that instrument only. The list is read before the old one goes,
  // so a long array of which no entry is an instrument leaves the list as it was.
  std::vector<ActiveSymbol> instruments;
  instruments.reserve(value.size());
  for (const Json& entry : value) {
    if (auto instrument = InstrumentOf(entry)) instruments.push_back(std::move(*instrument));
  }
  if (instruments.empty()) return;
  SymbolCollection->Clear();
  for (auto& instrument : instruments)
    SymbolCollection->Add(std::make_unique<ActiveSymbol>(std::move(instrument)));
  if (getchart.exchange(false)) ReloadCharts();
  if (QuotexWindowHooks.SendOrderGridInitilize) QuotexWindowHooks.SendOrderGridInitilize();
}

void ApplyHistory(const Json& value, const std::string& text) {
  const auto asset = jsonread::ReadText(value, "asset");
  const auto period = TextOf(value, "period");
  if (!asset || !period) return;
  const std::string key = *asset + *period;
  const auto pending = myclass->PendingHistory.Find(key);
  // Taking the entry out claims the Result; a request that gave up has taken it out already.
  if (!pending || !myclass->PendingHistory.EraseIf(key, *pending)) return;
  (*pending)->Payload = text;
  (*pending)->Completed.Set();
}

// The active account's orders placed without an answer, by request id: those whose requester no
// longer waits. A closed-order list names each that was placed.
using WaitingOrders = std::map<uint64_t, UnansweredBuy>;

WaitingOrders UnansweredOrders() {
  WaitingOrders waiting;
  // The lists are those of the socket's account. A Demo and a Real account share the id; each
  // session's lists name its own type's orders only.
  const auto session = BrokerSession::Current(kBrokerType);
  if (!session) return waiting;
  for (UnansweredBuy& buy : unanswered::Recorded(kBrokerType, session->Account, session->AccountType)) {
    const auto pending = myclass->PendingRequests.Find(buy.RequestId);
    if (pending && !(*pending)->Unanswered) continue;
    const uint64_t id = buy.RequestId;
    waiting.emplace(id, std::move(buy));
  }
  return waiting;
}

// The Unix second by which the order of that request has closed at the latest.
int64_t ClosesBy(const UnansweredBuy& buy) {
  const auto order = QuotexEventArgument(buy.Request);
  const auto time = jsonread::ReadUInt64(order, "time");
  const auto type = jsonread::ReadInt32(order, "optionType");
  const int64_t sent = buy.SentAt / 1000;
  if (!time) return sent + 300;
  return type && *type == 100 ? sent + static_cast<int64_t>(*time) : static_cast<int64_t>(*time);
}

// An order placed without an answer, as the closed-order list names it: listed in the history
// and reported open, then closed. Its open figures are those of the list.
void TakeClosedUnansweredOrder(const Json& item, const UnansweredBuy& buy, const OrdersListView& closing) {
  const std::shared_ptr<Result> request = buy.Context();
  const auto asset = TextOf(item, "asset").value_or("");
  const auto command = TextOf(item, "command").value_or("");
  const auto opened = SecondsOf(item, "openTimestamp").value_or(0);
  const double amount = jsonread::ReadDouble(item, "amount").value_or(0);
  OrdersListView order = closing;
  order.BrokerAccountId = buy.Account;
  order.BrokerAcountType = request->BrokerAccountType;
  order.Identifier = request->Identifier;
  order.Source = request->Source;
  order.Step = request->Step;
  order.StrategyId = request->StrategyId;
  order.StrategyName = request->StrategyName;
  order.PublisherOrderId = std::to_string(request->PublisherOrderId);
  order.Amount = amount;
  order.ExpectedProfit = amount * jsonread::ReadDouble(item, "percentProfit").value_or(0) / 100;
  order.StartEpoch = static_cast<uint64_t>(opened);
  order.StartTime = text::FormatLocalTime(opened, kTimeFormat);
  if (const auto instrument = SymbolCollection->Name(asset)) order.Symbol = instrument->Name;
  order.SymbolValue = asset;
  order.Type = command == "0" ? "Up" : "Down";
  order.InitialBalance = 10000;
  GundraLog->WriteLine(request->LogSource,
                       "Order opened successfully Id: " + TextOf(item, "uid").value_or(order.OrderId) +
                           " (listed by Quotex for an unanswered SendOrder request)");
  auto listed = std::make_unique<OrdersListView>(order);
  if (OrderViewModelHistory->Add(listed)) return;
  // Queued: this is the socket thread. The open report goes first, the closed one behind it.
  if (!myclass->IsPublisher) ServerCon->QueueOpenOrder(order);
  ServerCon->QueueHistoryOrder(order);
}

// Moves one closed order into the closed list and, when it was open here, into the history; an
// order placed without an answer is taken from it. False when a member it needs is missing or of
// another type.
bool ApplyClosedOrder(const Json& item, WaitingOrders& waiting) {
  const auto id = TextOf(item, "id");
  const auto openPrice = jsonread::ReadDouble(item, "openPrice");
  const auto closeTimestamp = SecondsOf(item, "closeTimestamp");
  const auto closePrice = jsonread::ReadDouble(item, "closePrice");
  const auto profit = jsonread::ReadDouble(item, "profit");
  if (!id || !openPrice || !closeTimestamp || !closePrice || !profit) return false;

  const auto fill = [&](OrdersListView& order) {
    order.OpenPrice = *openPrice;
    order.EndEpoch = static_cast<uint64_t>(*closeTimestamp);
    order.CloseTime = text::FormatLocalTime(*closeTimestamp, kTimeFormat);
    order.ClosePrice = *closePrice;
    order.Profit = *profit;
  };
  auto closed = std::make_unique<OrdersListView>();
  closed->OrderId = *id;
  fill(*closed);
  ClosedOrderModel->Add(std::move(closed));

  OrdersListView open = OrderViewModel->Get(*id);
  const auto requestId = jsonread::ReadUInt64(item, "requestId");
  const auto unanswered = requestId ? waiting.find(*requestId) : waiting.end();
  if (unanswered != waiting.end()) {
    const UnansweredBuy buy = unanswered->second;
    waiting.erase(unanswered);
    // An answer being written in right now counts instead.
    if (unanswered::StopWaitingForAnswer(buy.RequestId)) {
      if (!open.Found && !OrderViewModelHistory->Get(*id).Found) {
        OrdersListView closing;
        closing.OrderId = *id;
        fill(closing);
        TakeClosedUnansweredOrder(item, buy, closing);
      }
      unanswered::Forget(kBrokerType, buy.RequestId);
      unanswered::Settled({kBrokerType, buy.RequestId, unanswered::BuyOutcome::Bought, ""});
    }
  }
  if (!open.Found) return true;
  fill(open);
  // Queued: this is the socket thread, which must not wait for the outbox or the service.
  if (MoveClosedOrder(open)) ServerCon->QueueHistoryOrder(open);
  return true;
}

// The orders placed without an answer that a closed-order list did not name although they would
// have closed by now, with a margin: nothing was placed.
void ForgetUnplacedOrders(const WaitingOrders& waiting) {
  constexpr int64_t kCloseMargin = 60;
  const int64_t now = sys::UnixSeconds();
  for (const auto& [id, buy] : waiting) {
    if (now < ClosesBy(buy) + kCloseMargin || !unanswered::StopWaitingForAnswer(id)) continue;
    GundraLog->WriteLine(buy.Context()->LogSource, "No order was placed by SendOrder request " +
                                                       std::to_string(id) + ": Quotex lists no order of it");
    unanswered::Forget(kBrokerType, id);
    unanswered::Settled({kBrokerType, id, unanswered::BuyOutcome::NotBought, "Quotex lists no order of it"});
  }
}

void ApplyClosedOrders(const Json& value) {
  if (!value.is_array()) return;
  WaitingOrders waiting = UnansweredOrders();
  try {
    for (const Json& item : value) {
      if (Size(item) != 21 || !item.is_object() || !item.contains("closePrice")) continue;
      if (!ApplyClosedOrder(item, waiting)) break;
    }
    ForgetUnplacedOrders(waiting);
  } catch (...) {
    // A failure ends the walk; the session is ready all the same.
  }
  // Up before the waiting sign-in wakes, so that its caller already sees the session up.
  myclass->BrokerConnected = true;
  myclass->QuotexReadyEvent.Set();
  concurrency::RunTask([] {
    ServerCon->UploadLocalOpenOrder();
    ServerCon->GetHistoryOrder();
    ServerCon->GetOpenOrder();
  });
}

// The late answer of an order taken by the record that waited on for it: nothing is left to look up.
void ForgetLateAnswered(uint64_t requestId, const Result& record) {
  if (!record.Unanswered) return;
  concurrency::RunTask([requestId] { unanswered::Forget(kBrokerType, requestId); });
  unanswered::SettledByLateAnswer(kBrokerType, requestId, record);
}

void ApplyOrderReply(const Json& value) {
  const auto requestId = jsonread::ReadUInt64(value, "requestId");
  if (!requestId) return;
  const auto found = myclass->PendingRequests.Find(*requestId);
  if (!found) return;
  const std::shared_ptr<Result> result = *found;

  if (const Json* error = jsonread::Member(value, "error")) {
    const std::string reason = TextOf(*error).value_or(error->dump());
    // Taking the entry out claims the Result; a request that gave up has taken it out already.
    if (!myclass->PendingRequests.EraseIf(*requestId, result)) return;
    result->Error = reason;
    GundraLog->WriteLine(result->LogSource, "Order opening failed");
    GundraLog->WriteLine(result->LogSource, reason);
    result->Completed.Set();
    ForgetLateAnswered(*requestId, *result);
    return;
  }

  const auto uid = jsonread::ReadUInt64(value, "uid");
  const auto uidText = TextOf(value, "uid");
  const auto id = TextOf(value, "id");
  const auto asset = TextOf(value, "asset");
  const auto command = TextOf(value, "command");
  const auto amount = jsonread::ReadDouble(value, "amount");
  const auto profit = jsonread::ReadDouble(value, "profit");
  const auto purchaseTime = SecondsOf(value, "purchaseTime");
  const auto openPrice = jsonread::ReadDouble(value, "openPrice");
  const auto closeTimestamp = SecondsOf(value, "closeTimestamp");
  if (!uid || !uidText || !id || !asset || !command || !amount || !profit || !purchaseTime || !openPrice ||
      !closeTimestamp)
    return;
  GundraLog->WriteLine(result->LogSource, "Order opened successfully Id: " + *uidText);

  auto order = std::make_unique<OrdersListView>();
  order->OrderId = *id;
  // The account it was placed on; a record made without one takes the active.
  const bool ownAccount = !result->BrokerAccountId.empty();
  order->BrokerAccountId = ownAccount ? result->BrokerAccountId : myclass->BrokerAccountId.Get();
  order->Identifier = result->Identifier;
  order->Source = result->Source;
  order->Step = result->Step;
  order->StrategyId = result->StrategyId;
  order->StrategyName = result->StrategyName;
  order->PublisherOrderId = std::to_string(result->PublisherOrderId);
  order->Amount = *amount;
  order->ExpectedProfit = *profit;
  order->StartEpoch = static_cast<uint64_t>(*purchaseTime);
  order->EndEpoch = static_cast<uint64_t>(*purchaseTime);
  order->StartTime = text::FormatLocalTime(*purchaseTime, kTimeFormat);
  if (const auto instrument = SymbolCollection->Name(*asset)) order->Symbol = instrument->Name;
  order->SymbolValue = *asset;
  order->Type = *command == "0" ? "Up" : "Down";
  order->BrokerAcountType = ownAccount ? result->BrokerAccountType : myclass->BrokerAccountType.Get();
  order->InitialBalance = 10000;

  const OrdersListView report = *order;
  if (!OrderViewModel->Add(order)) {
    // Queued, not waited for: ticks and this request's completion must not wait for the service.
    if (!myclass->IsPublisher) ServerCon->QueueOpenOrder(report);
    const uint64_t endEpoch = static_cast<uint64_t>(*closeTimestamp);
    OrderViewModel->ModifyOpenPriceAndEndTime(*id, *openPrice, endEpoch);
    ServerCon->UpdateOpenOrder(*id, *openPrice, endEpoch);
  }
  if (!myclass->PendingRequests.EraseIf(*requestId, result)) return;
  result->OrderNumber = *uid;
  result->Message = "Order opened successfully";
  result->Success = true;
  result->Completed.Set();
  ForgetLateAnswered(*requestId, *result);
}

void HandleBinary(const std::string& hex) {
  std::string text = HexToString(hex);
  if (const auto start = text.find_first_of("[{"); start != std::string::npos) text.erase(0, start);
  if (text.empty()) return;
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return;

  // A message armed by "orders/closed" is read as a closed-order list and as nothing that
  // could also take it for an instrument list.
  const bool closedList = orderclose.exchange(false);
  const size_t size = Size(value);
  if (balanceupdate && value.is_object()) ApplyBalance(value);
  if (value.is_array() && size == 1 && value[0].is_array() && value[0].size() == 4) ApplyTick(value);
  if (!closedList && value.is_array() && size >= 26) ApplyInstrumentList(value);
  if (value.is_object() && size <= 9 && value.contains("asset")) ApplyHistory(value, text);
  if (closedList) ApplyClosedOrders(value);
  if (value.is_object() && size == 23 && value.contains("requestId")) ApplyOrderReply(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexToString(const std::string& hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 3 + 1);
  for (size_t p = 0; p < hex.size(); p += 3) {
    const int high = HexDigit(hex[p]);
    const int low = p + 1 < hex.size() ? HexDigit(hex[p + 1]) : -1;
    if (high < 0 || low < 0) return std::string();
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') break;
    bytes.push_back(byte);
  }
  return bytes;
}

void RefuseUnansweredAuthorization() {
  const std::string session =
      g_unansweredSession.With([](std::string& token) { return std::exchange(token, {}); });
  if (session.empty()) return;
  clientBroker->SessionRefused(session);
  // The sign-in waiting for this connection has its answer: no ready list will come.
  myclass->QuotexReadyEvent.Set();
}

void OnOpenCallback() {
  orderclose = false;
  getchart = true;
  g_unansweredSession = std::string();
}

void OnMessageCallback(const char* data, bool binary) {
  try {
    myclass->LastBrokerMessageTime = static_cast<int64_t>(sys::UnixMilliseconds());
    if (!data) return;
    if (binary) {
      HandleBinary(data);
    } else {
      HandleText(data);
    }
  } catch (...) {
    // Nothing a message holds may reach the module's thread as an exception.
  }
}

namespace {

// The dropped socket is shown at once, as a dropped Deriv feed is. A late close of an old Quotex
// socket must not mark another broker's feed down.
void MarkQuotexDown() {
  try {
    if (myclass->BrokerType == std::string("Quotex")) ShowBrokerDown();
  } catch (...) {
    // The flag is down already; the labels' hand-over fails once the application object is
    // gone, and nothing may reach the module's thread as an exception.
  }
}

}  // namespace

void OnErrorCallback(const char*) {
  MarkQuotexDown();
}

void OnCloseCallback(const char*) {
  MarkQuotexDown();
}
