// OrdersListViewViewModel: list changes under one guard, grid refresh on the UI thread after the
// guard is released, and the contract lookup task.
#include "core/orders_view_model.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "brokers/deriv_broker.h"
#include "concurrency/pool.h"
#include "core/json_read.h"
#include "core/static.h"
#include "sys/clock.h"
#include "text/time_format.h"
#include "ui/dispatch.h"

namespace {

constexpr char kOrderTimeFormat[] = "%d-%m-%Y %H:%M:%S";

std::string OrderTimeText(uint64_t epoch) {
  return text::FormatLocalTime(static_cast<int64_t>(epoch), kOrderTimeFormat);
}

OrdersListView* FindOrder(const OrdersListViewViewModel::OrderList& orders, const std::string& orderId) {
  auto it = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o->OrderId == orderId; });
  return it == orders.end() ? nullptr : it->get();
}

// The fields that both Get and GetOrder hand out; the rest of the copy keeps its defaults.
OrdersListView CopyListedFields(const OrdersListView& from) {
  OrdersListView to;
  to.OrderId = from.OrderId;
  to.Amount = from.Amount;
  to.Identifier = from.Identifier;
  to.StrategyId = from.StrategyId;
  to.PublisherOrderId = from.PublisherOrderId;
  to.StartTime = from.StartTime;
  to.CloseTime = from.CloseTime;
  to.Symbol = from.Symbol;
  to.Type = from.Type;
  to.Barrier = from.Barrier;
  to.OpenPrice = from.OpenPrice;
  to.ClosePrice = from.ClosePrice;
  to.Profit = from.Profit;
  to.BrokerAccountId = from.BrokerAccountId;
  to.BrokerAcountType = from.BrokerAcountType;
  to.SymbolValue = from.SymbolValue;
  to.Source = from.Source;
  to.StrategyName = from.StrategyName;
  to.Step = from.Step;
  to.InitialBalance = from.InitialBalance;
  to.StartEpoch = from.StartEpoch;
  to.EndEpoch = from.EndEpoch;
  return to;
}

// Equal prices lose in both directions; a type of neither direction keeps its profit.
void ApplyPrice(OrdersListView& order, double price) {
  order.ClosePrice = price;
  if (order.Type == "Higher" || order.Type == "Up") {
    order.Profit = order.ClosePrice > order.OpenPrice ? order.ExpectedProfit : -order.Amount;
  } else if (order.Type == "Lower" || order.Type == "Down") {
    order.Profit = order.OpenPrice > order.ClosePrice ? order.ExpectedProfit : -order.Amount;
  }
}

}  // namespace

void OrdersListViewViewModel::Refresh(bool resize) const {
  if (!Grid.load() || !ui::HasUiThread()) return;
  ui::Synchronize([this, resize] {
    // The window may have gone while this waited for the UI thread.
    ui::PaintTarget* grid = Grid.load();
    if (!grid) return;
    if (resize && ScrollBar) {
      std::size_t count;
      {
        std::lock_guard lock(guard_);
        count = Orders.size();
      }
      ui::SizeScrollBarForRows(*grid, *ScrollBar, count, HasFooter ? ui::kRowHeight : 0);
    }
    grid->Repaint();
  });
}

bool OrdersListViewViewModel::Add(std::unique_ptr<OrdersListView>& order) {
  bool listed;
  {
    std::lock_guard lock(guard_);
    listed = FindOrder(Orders, order->OrderId) != nullptr;
    if (!listed) Orders.push_back(std::move(order));
  }
  Refresh(true);
  return listed;
}

void OrdersListViewViewModel::Remove(const std::string& orderId) {
  std::unique_ptr<OrdersListView> removed;  // released after the guard
  {
    std::lock_guard lock(guard_);
    auto it =
        std::find_if(Orders.begin(), Orders.end(), [&](const auto& o) { return o->OrderId == orderId; });
    if (it != Orders.end()) {
      removed = std::move(*it);
      Orders.erase(it);
    }
    askedAt_.erase(orderId);
  }
  Refresh(true);
}

void OrdersListViewViewModel::Clear() {
  OrderList released;
  {
    std::lock_guard lock(guard_);
    released.swap(Orders);
    askedAt_.clear();
  }
  Refresh(true);
}

void OrdersListViewViewModel::ModifyClosePriceAndProfit1(const std::string& symbolValue, double price) {
  std::vector<std::string> lookups;
  {
    std::lock_guard lock(guard_);
    for (auto& order : Orders) {
      if (order->SymbolValue != symbolValue) continue;
      if (order->OpenPrice != 0 && order->ExpectedProfit != 0) {
        ApplyPrice(*order, price);
      } else {
        lookups.push_back(order->OrderId);
      }
    }
  }
  StartLookups(std::move(lookups));
  Refresh(false);
}

void OrdersListViewViewModel::Follow(const std::string& orderId) {
  {
    std::lock_guard lock(guard_);
    const OrdersListView* order = FindOrder(Orders, orderId);
    if (!order || (order->OpenPrice != 0 && order->ExpectedProfit != 0)) return;
  }
  StartLookups({orderId}, false);
}

void OrdersListViewViewModel::StartLookups(std::vector<std::string> ids, bool paced) {
  if (ids.empty() || myclass->BrokerType != "Binary") return;
  std::vector<std::string> started;
  {
    // A lookup already under way answers for the prices that come meanwhile: one more would ask
    // the broker again on every price while the link is slow, and report the figures each time.
    // One that ended without the figures is followed by the next only after the pause.
    const uint64_t now = sys::UnixMilliseconds();
    const auto pause = static_cast<uint64_t>(kFollowUpPause.count());
    std::lock_guard lock(guard_);
    for (auto& id : ids) {
      if (!FindOrder(Orders, id)) continue;
      const auto asked = askedAt_.find(id);
      if (paced && asked != askedAt_.end() && now >= asked->second && now - asked->second < pause) continue;
      if (!following_.insert(id).second) continue;
      askedAt_[id] = now;
      started.push_back(std::move(id));
    }
  }
  for (auto& id : started) concurrency::RunTask(TCppTask(*this, std::move(id)));
}

void OrdersListViewViewModel::ModifyOpenPriceAndEndTime(const std::string& orderId, double openPrice,
                                                        uint64_t endEpoch) {
  const std::string closeTime = OrderTimeText(endEpoch);
  {
    std::lock_guard lock(guard_);
    if (OrdersListView* order = FindOrder(Orders, orderId)) {
      order->OpenPrice = openPrice;
      order->EndEpoch = endEpoch;
      order->CloseTime = closeTime;
    }
  }
  Refresh(false);
}

OrdersListView OrdersListViewViewModel::Get(const std::string& orderId) const {
  std::lock_guard lock(guard_);
  const OrdersListView* order = FindOrder(Orders, orderId);
  if (!order) return OrdersListView();
  OrdersListView copy = CopyListedFields(*order);
  copy.CustomOrderId = order->CustomOrderId;
  copy.Direction = order->Direction;
  copy.OrderStatus = order->OrderStatus;
  copy.AveragePrice = order->AveragePrice;
  copy.Filled = order->Filled;
  copy.Found = true;
  return copy;
}

OrdersListView OrdersListViewViewModel::GetOrder(int index) const {
  std::lock_guard lock(guard_);
  if (index < 0) throw std::out_of_range("OrdersListViewViewModel::GetOrder: index out of range");
  return CopyListedFields(*Orders.at(static_cast<std::size_t>(index)));
}

int OrdersListViewViewModel::GetOrderCount() const {
  std::lock_guard lock(guard_);
  return static_cast<int>(Orders.size());
}

OrdersListViewViewModel::TCppTask::TCppTask(OrdersListViewViewModel& model, std::string orderId,
                                            DerivBroker* broker)
    : OrderId(std::move(orderId)),
      Model(&model),
      OnUpdate(model.OnUpdate),
      OnSold(model.OnSold),
      Broker(broker ? broker : DerivCon) {}

void OrdersListViewViewModel::TCppTask::operator()() const {
  // The order may get its next lookup once this one has ended, however it ends.
  struct Done {
    const TCppTask& task;
    ~Done() {
      std::lock_guard lock(task.Model->guard_);
      task.Model->following_.erase(task.OrderId);
    }
  } done{*this};
  const auto contractId = jsonread::ParseUInt64(OrderId);
  if (!contractId) return;  // not a Deriv contract number: nothing to ask
  auto reply = Broker->OpenOrderProposal(*contractId);
  if (!reply->Success) return;
  const auto message = nlohmann::json::parse(reply->Message, nullptr, false);
  const nlohmann::json* contract = jsonread::Member(message, "proposal_open_contract");
  if (!contract) return;
  const auto status = jsonread::ReadText(*contract, "status");
  if (!status) return;
  // Sold before anything listed it (its answer came late, or its sale was told while it was not
  // listed): the lookup is the one that knows, and closes it.
  if (*status != "open") {
    if (OnSold) OnSold(OrderId, *contract);
    return;
  }
  if (!jsonread::Member(*contract, "entry_tick_display_value")) return;
  const auto entry = jsonread::ReadDouble(*contract, "entry_tick_display_value");
  const auto expiry = jsonread::ReadUInt64(*contract, "date_expiry");
  const auto payout = jsonread::ReadDouble(*contract, "payout");
  const auto buyPrice = jsonread::ReadDouble(*contract, "buy_price");
  // A figure that is no number leaves the order as a failed lookup does.
  if (!entry || !expiry || !payout || !buyPrice) return;

  const std::string closeTime = OrderTimeText(*expiry);
  bool filled = true;
  {
    std::lock_guard lock(Model->guard_);
    if (OrdersListView* order = FindOrder(Model->Orders, OrderId)) {
      // The service hears of an order's entry price once: from the lookup that first found it.
      filled = order->OpenPrice == 0;
      order->OpenPrice = *entry;
      order->CloseTime = closeTime;
      order->ExpectedProfit = *payout - *buyPrice;
    }
  }
  if (filled && OnUpdate) OnUpdate(*contractId, *entry, *expiry);
}

bool MoveClosedOrder(const OrdersListView& closed) {
  const auto shown = [&closed] {
    return closed.BrokerAccountId.empty() || closed.BrokerAccountId == myclass->BrokerAccountId.Get();
  };
  if (!shown()) return true;
  auto owned = std::make_unique<OrdersListView>(closed);
  const bool held = OrderViewModelHistory->Add(owned);
  OrderViewModel->Remove(closed.OrderId);
  // A switch sets the account before it clears the lists: one that came meanwhile has cleared
  // them, or will, and the order is not the new account's.
  if (!held && !shown()) OrderViewModelHistory->Remove(closed.OrderId);
  return !held;
}
