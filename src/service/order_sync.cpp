// The reconciliation task: asks the broker whether a listed open order has closed meanwhile.
#include "service/order_sync.h"

#include <exception>
#include <memory>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_order_replies.h"
#include "core/closed_order_collection.h"
#include "core/json_read.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "service/server_interface.h"

namespace service {
namespace {

// Moves the closed copy to the history list; reports it when the history did not hold it yet.
// Either way the order leaves the open-order list: an order that History holds is final. The
// service listed it as open, so a closed report that went on an earlier login goes again.
void MoveToHistory(const OrdersListView& closed, uint64_t listLogin) {
  if (MoveClosedOrder(closed)) ServerCon->ReportListedClosed(closed, listLogin);
}

void ReconcileDerivOrder(OrdersListView order, const std::string& orderId, uint64_t listLogin) {
  auto contractId = jsonread::ParseUInt64(orderId);
  if (!contractId) return;
  auto result = DerivCon->OpenOrderProposal(*contractId);
  if (!result || !result->Success) return;
  const auto reply = nlohmann::json::parse(result->Message, nullptr, false);
  const auto* contract = jsonread::Member(reply, "proposal_open_contract");
  if (!contract) return;
  auto status = jsonread::ReadText(*contract, "status");
  if (!status || *status == "open") return;
  ApplyClosingFigures(*contract, order);
  MoveToHistory(order, listLogin);
}

void ReconcileQuotexOrder(OrdersListView order, const std::string& orderId, uint64_t listLogin) {
  auto closed = ClosedOrderModel->Order(orderId);
  if (!closed) return;
  order.OpenPrice = closed->OpenPrice;
  order.EndEpoch = closed->EndEpoch;
  order.CloseTime = closed->CloseTime;
  order.ClosePrice = closed->ClosePrice;
  order.Profit = closed->Profit;
  MoveToHistory(order, listLogin);
}

}  // namespace

void ReconcileOpenOrder(const std::string& orderId, uint64_t listLogin) {
  try {
    OrdersListView order = OrderViewModel->Get(orderId);
    if (!order.Found) return;
    if (myclass->BrokerType.Get() == "Binary") {
      ReconcileDerivOrder(std::move(order), orderId, listLogin);
    } else {
      ReconcileQuotexOrder(std::move(order), orderId, listLogin);
    }
  } catch (const std::exception&) {
    // The order stays open; the next open-order list tries again.
  }
}

}  // namespace service
