// ClosedOrderClass: the closed Quotex orders (ClosedOrderModel), readers sharing one lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "concurrency/rw_lock.h"
#include "core/records.h"

class ClosedOrderClass {
 public:
  ClosedOrderClass() = default;
  ClosedOrderClass(const ClosedOrderClass&) = delete;
  ClosedOrderClass& operator=(const ClosedOrderClass&) = delete;

  // Appends and takes the order over; the same order twice is kept twice.
  void Add(std::unique_ptr<OrdersListView> order);
  // Copies of every order, in the order they were added.
  std::vector<OrdersListView> ToList() const;
  // A copy of the first order with that id.
  std::optional<OrdersListView> Order(const std::string& orderId) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<OrdersListView>> Orders;
  mutable concurrency::RwLock Lock;
};

extern ClosedOrderClass* ClosedOrderModel;
