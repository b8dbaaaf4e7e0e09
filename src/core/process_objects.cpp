// The process-wide objects of the middle layers, created by static initialisers in this one
// file so that they come into being in a fixed order, before any window exists. They live until
// the process ends and are never released.
#include "brokers/deriv_broker.h"
#include "brokers/deriv_order_replies.h"
#include "brokers/http_client_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/web_socket.h"
#include "core/closed_order_collection.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"

Logger* GundraLog = new Logger;
SymbolViewModel* SymbolCollection = new SymbolViewModel;
WebSocket* WebCon = new WebSocket;
ServerInterface* ServerCon = new ServerInterface;
OrdersListViewViewModel* PositionViewModel = new OrdersListViewViewModel;
// An open order whose follow-up finds its contract sold closes on the road every sale takes.
OrdersListViewViewModel* OrderViewModel = [] {
  auto* model = new OrdersListViewViewModel;
  model->OnSold = CloseSoldOrder;
  return model;
}();
OrdersListViewViewModel* OrderViewModelHistory = new OrdersListViewViewModel;
Static* myclass = new Static;
HttpClientBroker* clientBroker = new HttpClientBroker;
HttpClient* client = new HttpClient;
ClosedOrderClass* ClosedOrderModel = new ClosedOrderClass;
DerivBroker* DerivCon = new DerivBroker;
QuotexBroker* QuotexCon = new QuotexBroker;
