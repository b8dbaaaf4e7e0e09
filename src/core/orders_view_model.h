// OrdersListViewViewModel: an owned list of orders bound to one grid and its scroll bar (open
// orders, history, positions), with live prices, running profit and the contract lookup.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/records.h"
#include "ui/controls.h"

class DerivBroker;

// An order is asked about at most once in this time while prices come: a lookup that found no
// entry (a slow link, a contract not started) waits for it before the next one.
inline constexpr std::chrono::milliseconds kFollowUpPause{3000};

class OrdersListViewViewModel {
 public:
  using OrderList = std::vector<std::unique_ptr<OrdersListView>>;
  using UpdateCallback = std::function<void(uint64_t orderId, double openPrice, uint64_t endEpoch)>;
  // Closes the order of a contract the broker reports sold, with the broker's figures.
  using SoldCallback = std::function<void(const std::string& orderId, const nlohmann::json& contract)>;

  // One contract lookup of an order whose entry price is not known yet, run on the pool.
  class TCppTask {
   public:
    // Copies the view model's OnUpdate and OnSold as they are now; asks broker (DerivCon by
    // default). A contract found open fills the order's entry; one found sold (any status but
    // "open") goes to OnSold, which closes the order.
    TCppTask(OrdersListViewViewModel& model, std::string orderId, DerivBroker* broker = nullptr);
    void operator()() const;

    std::string OrderId;
    OrdersListViewViewModel* Model;
    UpdateCallback OnUpdate;
    SoldCallback OnSold;
    DerivBroker* Broker;
  };

  OrdersListViewViewModel() = default;
  OrdersListViewViewModel(const OrdersListViewViewModel&) = delete;
  OrdersListViewViewModel& operator=(const OrdersListViewViewModel&) = delete;

  // Takes the order over and returns false; when its OrderId is listed already, returns true,
  // leaves the list as it was and leaves the order with the caller. Either way the scroll bar is
  // resized and the grid repainted.
  bool Add(std::unique_ptr<OrdersListView>& order);
  // Removes the first order with that id, if any.
  void Remove(const std::string& orderId);
  void Clear();
  // Applies a live price to the orders of the instrument; orders whose entry price or expected
  // profit is not known yet get a contract lookup on the pool when the broker is Deriv, one at a
  // time for each order and at most one in kFollowUpPause (the system clock's time).
  void ModifyClosePriceAndProfit1(const std::string& symbolValue, double price);
  // Starts the contract lookup of that order now, unless its figures are known or its lookup
  // runs already (Deriv only); the pause since its last lookup does not hold it back.
  void Follow(const std::string& orderId);
  void ModifyOpenPriceAndEndTime(const std::string& orderId, double openPrice, uint64_t endEpoch);
  // A copy of the first order with that id (Found set), or an empty record.
  OrdersListView Get(const std::string& orderId) const;
  // A copy of the order at that position; throws std::out_of_range outside the list.
  OrdersListView GetOrder(int index) const;
  int GetOrderCount() const;

  // Runs fn(const OrderList&) under the view model's guard: the grid paints through this.
  // fn must not call back into this view model or wait for another thread.
  template <class Fn>
  decltype(auto) WithOrders(Fn&& fn) const {
    std::lock_guard lock(guard_);
    return fn(static_cast<const OrderList&>(Orders));
  }

  // Set by the main window on the UI thread before other threads use the view model.
  UpdateCallback OnUpdate;
  SoldCallback OnSold;
  // Read by the threads that change the orders; cleared by the window when it goes.
  std::atomic<ui::PaintTarget*> Grid{nullptr};
  ui::ScrollBar* ScrollBar = nullptr;
  bool HasFooter = false;

 private:
  // Sizes the scroll bar (when resize is set) and repaints, on the UI thread; called without
  // the guard held.
  void Refresh(bool resize) const;

  // Starts a lookup for each of ids that has none running and, unless paced is false, none
  // started within kFollowUpPause; called without the guard held.
  void StartLookups(std::vector<std::string> ids, bool paced = true);

  mutable std::mutex guard_;
  OrderList Orders;
  // The orders whose contract lookup runs now.
  std::set<std::string> following_;
  // When each listed order's last lookup started (Unix milliseconds); an order leaves it with
  // the list.
  std::map<std::string, uint64_t> askedAt_;
};

extern OrdersListViewViewModel* PositionViewModel;
extern OrdersListViewViewModel* OrderViewModel;
extern OrdersListViewViewModel* OrderViewModelHistory;

// Moves an order the broker closed from Orders to History. The lists show the active account's
// orders: an order of another account (a switch came while its close was looked up) goes into
// neither. True when its closed report is to be made: History did not hold it yet, or the order
// is not the active account's (its report's once-only key, its own account's, keeps it single).
bool MoveClosedOrder(const OrdersListView& closed);
