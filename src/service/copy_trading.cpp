// Copies publishers' signals onto this terminal's Deriv account.
#include "service/copy_trading.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_request_id.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"

namespace service {
namespace {

struct Signal {
  std::string SignalId;
  uint64_t OrderId = 0;
  std::string Buy;
};

// The three members of a signal; nothing when one is missing or of the wrong type.
std::optional<Signal> ReadSignal(const Json& object) {
  auto signalId = jsonread::ReadText(object, "SignalId");
  auto orderId = jsonread::ReadUInt64(object, "OrderId");
  auto buy = jsonread::ReadText(object, "Buy");
  if (!signalId || !orderId || !buy) return std::nullopt;
  return Signal{*signalId, *orderId, *buy};
}

// A publisher's order as the copier knows it: publisher (signal) id and publisher order id.
using SignalKey = std::pair<std::string, std::string>;

// The signals this run has bought. Never destroyed, so a copy task still running while the
// process exits finds them intact.
std::mutex& CopiedMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::set<SignalKey>& CopiedThisRun() {
  static auto* copied = new std::set<SignalKey>;
  return *copied;
}

bool HoldsCopy(const OrdersListViewViewModel& list, const SignalKey& key) {
  return list.WithOrders([&](const OrdersListViewViewModel::OrderList& orders) {
    for (const auto& order : orders) {
      if (order->Source == CopiedOrder && order->StrategyId == key.first &&
          order->PublisherOrderId == key.second)
        return true;
    }
    return false;
  });
}

bool HoldsCopy(const SignalKey& key) {
  return HoldsCopy(*OrderViewModel, key) || HoldsCopy(*OrderViewModelHistory, key);
}

// Whether the signal was copied already: this run bought it, or the open-order or history list
// holds a copied order of that publisher and publisher order id (the service's lists included).
bool CopiedBefore(const std::string& signalId, uint64_t publisherOrderId) {
  const SignalKey key{signalId, std::to_string(publisherOrderId)};
  {
    std::lock_guard lock(CopiedMutex());
    if (CopiedThisRun().count(key)) return true;
  }
  return HoldsCopy(key);
}

// Claims the signal for one buy: false when it was copied before.
bool ClaimSignal(const std::string& signalId, uint64_t publisherOrderId) {
  const SignalKey key{signalId, std::to_string(publisherOrderId)};
  if (HoldsCopy(key)) return false;
  std::lock_guard lock(CopiedMutex());
  return CopiedThisRun().insert(key).second;
}

// The account whose publishers CopierCol lists, written together with the list. Never
// destroyed, like the list itself.
std::mutex& CopierListMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::string& CopierListAccount() {
  static auto* account = new std::string;
  return *account;
}

}  // namespace

bool IsActiveAccount(const std::string& account) {
  return myclass->BrokerAccountId.Get() == account;
}

void StartCopierList(const std::string& account) {
  // A late query of an account that is no longer active changes nothing.
  if (!IsActiveAccount(account)) return;
  std::lock_guard lock(CopierListMutex());
  if (CopierListAccount() == account) return;
  myclass->CopierCol = std::vector<std::string>{};
  CopierListAccount() = account;
}

bool ReplaceCopierList(const std::string& account, std::vector<std::string> publishers) {
  std::lock_guard lock(CopierListMutex());
  if (CopierListAccount() != account || !IsActiveAccount(account)) return false;
  myclass->CopierCol = std::move(publishers);
  return true;
}

CopyAmountRule CurrentCopyAmountRule() {
  CopyAmountRule rule;
  rule.SourcePublisher = myclass->SourcePublisher;
  rule.FixedAmountEnabled = myclass->FixedAmountEnabled;
  rule.FixedAmount = myclass->FixedAmount;
  rule.PercentageAmount = myclass->PercentageAmount;
  rule.Balance = myclass->Balance;
  return rule;
}

std::optional<double> CopyAmount(const CopyAmountRule& rule) {
  if (rule.SourcePublisher) return std::nullopt;
  if (rule.FixedAmountEnabled) return rule.FixedAmount;
  // A stake with more than two decimals (2 % of 1234.57 is 24.6914) is refused by the broker.
  return std::round(rule.PercentageAmount * rule.Balance) / 100;
}

std::optional<std::string> CopiedBuy(const std::string& buy, uint64_t requestId, const CopyAmountRule& rule) {
  Json request = Json::parse(buy, nullptr, false);
  if (!request.is_object()) return std::nullopt;
  request.erase("req_id");
  request["req_id"] = requestId;
  auto parameters = request.find("parameters");
  const bool inParameters = parameters != request.end() && parameters->is_object();
  if (auto amount = CopyAmount(rule)) {
    if (inParameters) {
      // The broker's buy schema lists no top-level "amount" beside "parameters".
      (*parameters)["amount"] = *amount;
    } else {
      request.erase("amount");
      request["amount"] = *amount;
    }
  }
  // The most the copier pays is the stake it buys, whichever rule decided it.
  const Json* stake = inParameters ? &(*parameters)["amount"] : nullptr;
  if (!inParameters && request.contains("amount")) stake = &request["amount"];
  if (stake && stake->is_number()) {
    const Json price = *stake;
    request["price"] = price;
  }
  return ToText(request);
}

bool FollowsSignal(const std::string& signalId) {
  if (myclass->BrokerType.Get() != "Binary" || myclass->IsPublisher) return false;
  return myclass->CopierCol.With([&](const std::vector<std::string>& copied) {
    for (const auto& id : copied) {
      if (id == signalId) return true;
    }
    return false;
  });
}

void CopySignal(const std::string& signalId, uint64_t publisherOrderId, const std::string& buy) {
  const uint64_t requestId = NextDerivRequestId();
  auto text = CopiedBuy(buy, requestId, CurrentCopyAmountRule());
  if (!text) return;
  if (myclass->CopyTradingEnabled) {
    // A buy sent while the feed is down goes nowhere, and a claimed signal is never bought again;
    // unclaimed, it comes back in the copy list that the next Deriv sign-in asks for.
    if (!myclass->BrokerConnected) {
      GundraLog->WriteLine("Kelm Copy Trader", "Copy order not sent: Deriv is not connected");
      return;
    }
    // Claimed before the buy, so a second delivery of the signal meanwhile buys nothing.
    if (!ClaimSignal(signalId, publisherOrderId)) return;
    DerivCon->SendOrderCopy(*text, requestId, 0, signalId, publisherOrderId);
  } else {
    GundraLog->WriteLine("Kelm Copy Trader", "Order opening failed");
    GundraLog->WriteLine("Kelm Copy Trader", "Copy trading not allowed");
  }
}

void RunSignalTask(const Json& message) {
  try {
    if (!jsonread::ReadBool(message, "IsSuccess").value_or(false)) return;
    const Json* signalObject = jsonread::Member(message, "signal");
    if (!signalObject) return;
    auto signal = ReadSignal(*signalObject);
    if (!signal || !FollowsSignal(signal->SignalId) || CopiedBefore(signal->SignalId, signal->OrderId))
      return;
    GundraLog->WriteLine("Sarvelion", "New signal received");
    CopySignal(signal->SignalId, signal->OrderId, signal->Buy);
  } catch (const std::exception&) {
    // A signal that cannot be read is dropped.
  }
}

void RunCopyListTask(const Json& message) {
  try {
    if (!jsonread::ReadBool(message, "IsSuccess").value_or(false)) return;
    const Json* list = jsonread::Member(message, "message1");
    if (!list || !list->is_array()) return;
    for (const auto& element : *list) {
      auto signal = ReadSignal(element);
      if (!signal) return;
      if (FollowsSignal(signal->SignalId)) CopySignal(signal->SignalId, signal->OrderId, signal->Buy);
    }
  } catch (const std::exception&) {
    // The rest of a list that cannot be read is dropped.
  }
}

}  // namespace service
