// ClosedOrderClass: exclusive writers, shared readers that hand out copies.
#include "core/closed_order_collection.h"

#include <utility>

void ClosedOrderClass::Add(std::unique_ptr<OrdersListView> order) {
  concurrency::WriteLock lock(Lock);
  Orders.push_back(std::move(order));
}

std::vector<OrdersListView> ClosedOrderClass::ToList() const {
  concurrency::ReadLock lock(Lock);
  std::vector<OrdersListView> copies;
  copies.reserve(Orders.size());
  // Orders are copied under the read lock, so later Add or Clear calls leave the returned list
  // unchanged.
  for (const auto& order : Orders) copies.push_back(*order);
  return copies;
}

std::optional<OrdersListView> ClosedOrderClass::Order(const std::string& orderId) const {
  concurrency::ReadLock lock(Lock);
  for (const auto& order : Orders) {
    // This is a linear scan in the order the orders were added, so the earliest match wins.
    if (order->OrderId == orderId) return *order;
  }
  return std::nullopt;
}

void ClosedOrderClass::Clear() {
  // Declared before the lock, so it is destroyed after the lock is released and the orders are
  // freed outside it.
  std::vector<std::unique_ptr<OrdersListView>> released;
  concurrency::WriteLock lock(Lock);
  released.swap(Orders);
}
