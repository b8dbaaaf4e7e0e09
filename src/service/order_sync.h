// Order synchronisation: an order of the service's open list that the broker has closed in the
// meantime moves to the history list and is reported closed.
#pragma once

#include <string>

namespace service {

// The reconciliation task of one listed open order, run on the pool.
void ReconcileOpenOrder(const std::string& orderId);

}  // namespace service
