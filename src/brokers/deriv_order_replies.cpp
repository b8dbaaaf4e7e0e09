// The "buy" and "transaction" branches of the Deriv feed, the closed-contract task and the copy
// signal of a publisher's terminal.
#include "brokers/deriv_order_replies.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_feed_replies.h"
#include "brokers/feed_controls.h"
#include "brokers/unanswered_buys.h"
#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "core/crash_points.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_interface.h"
#include "service/service_messages.h"
#include "service/service_waits.h"
#include "text/time_format.h"

namespace {

using Json = nlohmann::json;

constexpr char kTimeFormat[] = "%d-%m-%Y %H:%M:%S";
constexpr char kDerivBroker[] = "Binary";
constexpr double kInitialBalance = 10000;

std::string LocalTime(uint64_t unixSeconds) {
  return text::FormatLocalTime(static_cast<int64_t>(unixSeconds), kTimeFormat);
}

// The contracts whose closed-contract task runs now: a second "sell" for the same contract
// leaves while the first one moves the order.
class ClosingContract {
 public:
  explicit ClosingContract(uint64_t contractId) : id_(contractId) {
    std::lock_guard lock(Mutex());
    claimed_ = Running().insert(id_).second;
  }
  ~ClosingContract() {
    if (!claimed_) return;
    std::lock_guard lock(Mutex());
    Running().erase(id_);
  }
  ClosingContract(const ClosingContract&) = delete;
  ClosingContract& operator=(const ClosingContract&) = delete;
  bool Claimed() const { return claimed_; }

 private:
  // Never destroyed, so a task still running while the process exits finds them intact.
  static std::mutex& Mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
  }
  static std::set<uint64_t>& Running() {
    static auto* running = new std::set<uint64_t>;
    return *running;
  }
  uint64_t id_;
  bool claimed_ = false;
};

// Contracts whose "sell" came while no order listed them (the buy's answer was still on its way):
// the listing closes them. A few hundred at most; the oldest goes first.
class SoldBeforeListed {
 public:
  static void Keep(uint64_t contractId) {
    std::lock_guard lock(Mutex());
    auto& kept = Kept();
    if (std::find(kept.begin(), kept.end(), contractId) != kept.end()) return;
    kept.push_back(contractId);
    if (kept.size() > kLimit) kept.pop_front();
  }
  // Whether the contract was kept; it is kept no more.
  static bool Take(uint64_t contractId) {
    std::lock_guard lock(Mutex());
    auto& kept = Kept();
    const auto it = std::find(kept.begin(), kept.end(), contractId);
    if (it == kept.end()) return false;
    kept.erase(it);
    return true;
  }

 private:
  static constexpr std::size_t kLimit = 256;
  // Never destroyed, as ClosingContract's.
  static std::mutex& Mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
  }
  static std::deque<uint64_t>& Kept() {
    static auto* kept = new std::deque<uint64_t>;
    return *kept;
  }
};

}  // namespace

std::optional<BuyReceipt> ReadBuyReceipt(const Json& message) {
  const Json* buy = jsonread::Member(message, "buy");
  const Json* echo = jsonread::Member(message, "echo_req");
  const Json* parameters = echo ? jsonread::Member(*echo, "parameters") : nullptr;
  if (!buy || !buy->is_object() || !parameters) return std::nullopt;
  const auto contractId = jsonread::ReadUInt64(*buy, "contract_id");
  auto symbol = jsonread::ReadText(*parameters, "symbol");
  auto contractType = jsonread::ReadText(*parameters, "contract_type");
  const auto buyPrice = jsonread::ReadDouble(*buy, "buy_price");
  const auto payout = jsonread::ReadDouble(*buy, "payout");
  const auto startTime = jsonread::ReadUInt64(*buy, "start_time");
  if (!contractId || !symbol || !contractType || !buyPrice || !payout || !startTime) return std::nullopt;
  return BuyReceipt{*contractId, std::move(*symbol), std::move(*contractType), *buyPrice,
                    *payout,     *startTime};
}

OrdersListView OrderFromBuy(const BuyReceipt& receipt, const Result& request) {
  OrdersListView order;
  order.OrderId = std::to_string(receipt.ContractId);
  // The account it was bought on; a record made without one (no order request) takes the active.
  order.BrokerAccountId =
      request.BrokerAccountId.empty() ? myclass->BrokerAccountId.Get() : request.BrokerAccountId;
  order.Identifier = request.Identifier;
  order.StrategyId = request.StrategyId;
  order.PublisherOrderId = std::to_string(request.PublisherOrderId);
  order.Source = request.Source;
  order.Step = request.Step;
  order.StrategyName = request.StrategyName;
  order.Amount = receipt.BuyPrice;
  order.ExpectedProfit = receipt.Payout - receipt.BuyPrice;
  order.StartEpoch = receipt.StartTime;
  order.StartTime = LocalTime(receipt.StartTime);
  order.EndEpoch = receipt.StartTime;
  if (auto symbol = SymbolCollection->Name(receipt.SymbolCode)) order.Symbol = symbol->Name;
  order.SymbolValue = receipt.SymbolCode;
  order.Type = receipt.ContractType == "CALL" || receipt.ContractType == "CALLE" ? "Higher" : "Lower";
  order.BrokerAcountType =
      request.BrokerAccountId.empty() ? myclass->BrokerAccountType.Get() : request.BrokerAccountType;
  order.InitialBalance = kInitialBalance;
  return order;
}

std::string CopySignalText(const OrdersListView& order, const BuyReceipt& receipt, const Result& request) {
  service::Json view;
  view["OrderId"] = receipt.ContractId;
  view["BrokerAccountId"] = order.BrokerAccountId;
  // The 32-bit identifier travels as an unsigned 64-bit number (two's complement when negative).
  view["Identifier"] = static_cast<uint64_t>(static_cast<int64_t>(request.Identifier));
  view["StrategyId"] = request.StrategyId;
  view["PublisherOrderId"] = request.PublisherOrderId;
  view["CustomOrderId"] = "";
  view["Source"] = request.Source;
  view["Step"] = request.Step;
  view["StrategyName"] = "";
  view["Amount"] = receipt.BuyPrice;
  view["ExpectedProfit"] = receipt.Payout - receipt.BuyPrice;
  view["Barrier"] = "";
  view["StartEpoch"] = receipt.StartTime;
  view["StartTime"] = order.StartTime;
  view["EndEpoch"] = receipt.StartTime;
  view["Symbol"] = order.Symbol;
  view["SymbolValue"] = order.SymbolValue;
  view["Type"] = order.Type;
  view["BrokerAcountType"] = order.BrokerAcountType;
  view["InitialBalance"] = static_cast<int32_t>(kInitialBalance);

  service::Json signal;
  signal["SignalId"] = myclass->PublisherAccountId.Get();
  signal["OrderListView"] = std::move(view);
  signal["DO"] = order.StartTime;
  signal["Buy"] = request.Request;
  return service::ToText(signal);
}

bool TakeBoughtOrder(const BuyReceipt& receipt, const Result& request, bool late) {
  const OrdersListView order = OrderFromBuy(receipt, request);
  // Orders lists the active account's orders only. One bought on an account no longer active
  // (its answer came after a switch) is reported under its own account, whose open-order list
  // brings it back, and followed to its close, when that account is active again.
  const bool active =
      myclass->BrokerType == std::string("Binary") && order.BrokerAccountId == myclass->BrokerAccountId.Get();
  if (active) {
    auto listed = std::make_unique<OrdersListView>(order);
    if (OrderViewModel->Add(listed)) return false;
  } else if (OrderViewModel->Get(order.OrderId).Found || OrderViewModelHistory->Get(order.OrderId).Found) {
    return false;
  }
  if (myclass->IsPublisher && !late) {
    concurrency::RunTask([signal = CopySignalText(order, receipt, request), id = receipt.ContractId,
                          requestId = request.RequestId] {
      GundraLog->WriteLine("fin", "pub");
      ServerCon->SendMessagePublisher(signal, id, "1", true);
      // Sent, or kept in the outbox: the buy needs no lookup any more.
      if (requestId != 0) unanswered::Forget(kDerivBroker, requestId);
    });
  } else {
    if (myclass->IsPublisher) {
      GundraLog->WriteLine(
          request.LogSource,
          "Order " + order.OrderId + " was not answered within its wait: it is not sent to copiers");
    }
    GundraLog->WriteLine("fin", "user");
    // Queued, not waited for: this runs on the UI thread, and the service may be slow. The buy's
    // row goes when the report is kept, not before: a kill in between would lose the contract.
    ServerCon->QueueOpenOrder(order, request.RequestId);
  }
  // Its entry tick is long past: its figures are asked for now rather than at the next price.
  if (late && active) OrderViewModel->Follow(order.OrderId);
  // Its sale was told before it was listed: it closes now.
  if (active && SoldBeforeListed::Take(receipt.ContractId))
    concurrency::RunTask([id = receipt.ContractId] { CloseContract(id); });
  return true;
}

bool BuyReply(const Json& message, Result& result) {
  const Json* buy = jsonread::Member(message, "buy");
  if (buy && buy->is_object()) {
    const auto receipt = ReadBuyReceipt(message);
    if (!receipt) return false;
    result.OrderNumber = receipt->ContractId;
    GundraLog->WriteLine(result.LogSource,
                         "Order opened successfully Id: " + std::to_string(receipt->ContractId));
    crashpoints::Reached(crashpoints::Point::BuyAnswerRead);
    // The record that waited on for a late answer stands in for a requester that gave up.
    result.ReportTakesRecord = TakeBoughtOrder(*receipt, result, result.Unanswered);
    result.Message = "Order opened successfully";
    result.Success = true;
  } else {
    const auto text = ErrorMessage(message);
    if (!text) return false;
    result.Error = *text;
    GundraLog->WriteLine(result.LogSource, "Order opening failed");
    GundraLog->WriteLine(result.LogSource, *text);
  }
  result.Completed.Set();
  return true;
}

bool TransactionMessage(const Json& message) {
  const Json* transaction = jsonread::Member(message, "transaction");
  if (!transaction || !jsonread::Member(*transaction, "contract_id")) return false;
  const auto contractId = jsonread::ReadUInt64(*transaction, "contract_id");
  const auto action = jsonread::ReadText(*transaction, "action");
  const auto balance = jsonread::ReadDouble(*transaction, "balance");
  if (!contractId || !action || !balance) return false;
  myclass->Balance = *balance;
  RepaintControl(myclass->OrderGrid);
  if (*action == "sell") concurrency::RunTask([id = *contractId] { CloseContract(id); });
  return true;
}

namespace {

// Asks the broker for the contract: its "proposal_open_contract" object when the broker reports
// a status other than "open"; nothing for an open contract or a lookup that failed or timed out.
std::optional<Json> LookUpSold(uint64_t contractId) {
  const auto reply = DerivCon->OpenOrderProposal(contractId);
  if (!reply || !reply->Success) return std::nullopt;
  Json message = Json::parse(reply->Message, nullptr, false);
  Json* contract = message.is_object() && message.contains("proposal_open_contract")
                       ? &message["proposal_open_contract"]
                       : nullptr;
  const auto status = contract ? jsonread::ReadText(*contract, "status") : std::nullopt;
  if (!status || *status == "open") return std::nullopt;
  return std::move(*contract);
}

}  // namespace

void CloseSoldOrder(const std::string& orderId, const Json& contract) {
  OrdersListView order = OrderViewModel->Get(orderId);
  if (!order.Found) return;
  ApplyClosingFigures(contract, order);
  // History takes the order only with its closing figures; the first to put it there reports it,
  // under the account it was bought on.
  if (MoveClosedOrder(order)) ServerCon->AddHistoryOrder(&order);
}

void CloseContract(uint64_t contractId) {
  ClosingContract closing(contractId);
  if (!closing.Claimed()) return;
  const std::string id = std::to_string(contractId);
  concurrency::Event pause;  // never set: waited on for the pause between lookups
  for (int attempt = 1;; ++attempt) {
    // Read again each time: the reconciliation may have moved the order meanwhile.
    if (!OrderViewModel->Get(id).Found) {
      // Sold before its order was listed: the listing closes it.
      if (attempt == 1 && !OrderViewModelHistory->Get(id).Found) SoldBeforeListed::Keep(contractId);
      return;
    }
    if (const auto contract = LookUpSold(contractId)) {
      CloseSoldOrder(id, *contract);
      return;
    }
    // The contract was sold, so the broker will tell; the order stays open meanwhile, and once
    // these tries are spent the next open-order list of the service tries again.
    if (attempt >= service::kClosedLookupAttempts) return;
    pause.WaitFor(service::Scaled(service::kClosedLookupPause));
  }
}

bool ApplyClosingFigures(const Json& contract, OrdersListView& order) {
  if (!jsonread::Member(contract, "entry_tick_display_value")) return false;
  // A settled contract is moved all the same when the broker left a figure out.
  if (const auto openPrice = jsonread::ReadDouble(contract, "entry_tick_display_value"))
    order.OpenPrice = *openPrice;
  if (const auto expiry = jsonread::ReadUInt64(contract, "date_expiry")) {
    order.EndEpoch = *expiry;
    order.CloseTime = LocalTime(*expiry);
  }
  if (const auto closePrice = jsonread::ReadDouble(contract, "sell_spot")) order.ClosePrice = *closePrice;
  if (const auto profit = jsonread::ReadDouble(contract, "profit")) order.Profit = *profit;
  // The contract's own start: an order the service listed after a restart came without one.
  if (const auto start = jsonread::ReadUInt64(contract, "date_start")) {
    order.StartEpoch = *start;
  } else if (const auto purchase = jsonread::ReadUInt64(contract, "purchase_time")) {
    order.StartEpoch = *purchase;
  }
  return true;
}
