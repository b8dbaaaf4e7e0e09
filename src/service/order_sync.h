// Order synchronisation: an order of the service's open list that the broker has closed in the
// meantime moves to the history list and is reported closed.
#pragma once

#include <cstdint>
#include <string>

namespace service {

// The reconciliation task of one order that the open-order list of the service login `listLogin`
// names, run on the pool.
void ReconcileOpenOrder(const std::string& orderId, uint64_t listLogin);

}  // namespace service
