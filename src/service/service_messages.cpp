// Builds the service socket's requests and order records and reads the service's order lists.
#include "service/service_messages.h"

namespace service {
namespace {

// Identifier is a signed 32-bit field that the service takes as an unsigned 64-bit number.
uint64_t IdentifierOnWire(int32_t identifier) {
  return static_cast<uint64_t>(static_cast<int64_t>(identifier));
}

std::string Wrapped(const char* type, const Json& record) {
  Json message;
  message["Type"] = type;
  message["message"] = ToText(record);
  return ToText(message);
}

template <class T>
void ReadIfPresent(const Json& element, const char* key, T& field) {
  auto it = element.find(key);
  // A null counts as a missing key: the service writes empty members as null.
  if (it != element.end() && !it->is_null()) field = it->template get<T>();
}

}  // namespace

std::string ToText(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json OpenOrderRecord(const OrdersListView& o) {
  Json r;
  r["OrderId"] = o.OrderId;
  r["CustomOrderId"] = o.CustomOrderId;
  r["BrokerAccountId"] = o.BrokerAccountId;
  r["Identifier"] = IdentifierOnWire(o.Identifier);
  r["StrategyId"] = o.StrategyId;
  r["PublisherOrderId"] = o.PublisherOrderId;
  r["Source"] = o.Source;
  r["Step"] = o.Step;
  r["StrategyName"] = o.StrategyName;
  r["Amount"] = o.Amount;
  r["ExpectedProfit"] = o.ExpectedProfit;
  r["StartEpoch"] = o.StartEpoch;
  r["EndEpoch"] = o.EndEpoch;
  r["StartTime"] = o.StartTime;
  r["Symbol"] = o.Symbol;
  r["SymbolValue"] = o.SymbolValue;
  r["Type"] = o.Type;
  r["Direction"] = o.Direction;
  r["BrokerAcountType"] = o.BrokerAcountType;
  r["OrderStatus"] = o.OrderStatus;
  r["Filled"] = o.Filled;
  r["AveragePrice"] = o.AveragePrice;
  r["InitialBalance"] = 10000;
  return r;
}

Json ClosedOrderRecord(const OrdersListView& o) {
  Json r;
  r["OrderId"] = o.OrderId;
  r["BrokerAccountId"] = o.BrokerAccountId;
  r["Identifier"] = IdentifierOnWire(o.Identifier);
  r["StrategyId"] = o.StrategyId;
  r["PublisherOrderId"] = o.PublisherOrderId;
  r["Source"] = o.Source;
  r["Step"] = o.Step;
  r["StrategyName"] = o.StrategyName;
  r["Amount"] = o.Amount;
  r["ExpectedProfit"] = o.ExpectedProfit;
  r["StartEpoch"] = o.StartEpoch;
  r["EndEpoch"] = o.EndEpoch;
  r["StartTime"] = o.StartTime;
  r["Symbol"] = o.Symbol;
  r["SymbolValue"] = o.SymbolValue;
  r["Type"] = o.Type;
  r["BrokerAcountType"] = o.BrokerAcountType;
  r["InitialBalance"] = 10000;
  r["OpenPrice"] = o.OpenPrice;
  r["ClosePrice"] = o.ClosePrice;
  r["Profit"] = o.Profit;
  r["OrderStatus"] = o.OrderStatus;
  r["Direction"] = o.Direction;
  r["CustomOrderId"] = o.CustomOrderId;
  r["Filled"] = o.Filled;
  r["AveragePrice"] = o.AveragePrice;
  return r;
}

std::string LoginMessage(const std::string& userId, const std::string& password) {
  Json m;
  m["Username"] = userId;
  m["Password"] = password;
  m["type"] = "authorize";
  return ToText(m);
}

std::string SignalMessage(const std::string& signalText) {
  Json m;
  m["Type"] = "sendmessagepublisher";
  m["message"] = signalText;
  return ToText(m);
}

std::string AddOpenOrderMessage(const OrdersListView& order) {
  return Wrapped("addopenorder", OpenOrderRecord(order));
}

std::string AddHistoryOrderMessage(const OrdersListView& order) {
  return Wrapped("addhistoryorder", ClosedOrderRecord(order));
}

std::string UpdateOpenOrderMessage(const std::string& orderId, double openPrice, uint64_t endTime) {
  Json m;
  m["Type"] = "updateopenorder";
  m["Id"] = orderId;
  m["OpenPrice"] = openPrice;
  m["EndTime"] = endTime;
  return ToText(m);
}

std::string HistoryListRequest(const std::string& accountId) {
  Json m;
  m["AccountId"] = accountId;
  m["BrokerAccountType"] = "None";
  m["skip"] = 0;
  m["take"] = 50;
  m["Type"] = "gethistoryorder";
  return ToText(m);
}

std::string OpenListRequest(const std::string& accountId) {
  Json m;
  m["AccountId"] = accountId;
  m["BrokerAccountType"] = "None";
  m["Type"] = "getopenorder";
  return ToText(m);
}

std::string CopyListRequest(const std::string& accountId, const std::string& broker) {
  Json m;
  m["AccountId"] = accountId;
  m["BrokerAccountType"] = "None";
  m["Broker"] = broker;
  m["Type"] = "getallcopyorders";
  return ToText(m);
}

std::string PingMessage() {
  Json m;
  m["type"] = "ping";
  return ToText(m);
}

OrdersListView OrderFromList(const Json& e) {
  OrdersListView o;
  uint64_t identifier = 0;
  ReadIfPresent(e, "OrderId", o.OrderId);
  ReadIfPresent(e, "Symbol", o.Symbol);
  ReadIfPresent(e, "Symbolvalue", o.SymbolValue);
  ReadIfPresent(e, "Type", o.Type);
  ReadIfPresent(e, "Direction", o.Direction);
  ReadIfPresent(e, "DO", o.StartTime);
  ReadIfPresent(e, "DC", o.CloseTime);
  ReadIfPresent(e, "Barrier", o.Barrier);
  ReadIfPresent(e, "BrokerAccountId", o.BrokerAccountId);
  ReadIfPresent(e, "Amount", o.Amount);
  ReadIfPresent(e, "Open", o.OpenPrice);
  ReadIfPresent(e, "Close", o.ClosePrice);
  ReadIfPresent(e, "Profit", o.Profit);
  ReadIfPresent(e, "Identifier", identifier);
  o.Identifier = static_cast<int32_t>(identifier);
  ReadIfPresent(e, "StategyId", o.StrategyId);
  ReadIfPresent(e, "StategyName", o.StrategyName);
  ReadIfPresent(e, "PublisherOrderId", o.PublisherOrderId);
  ReadIfPresent(e, "Source", o.Source);
  ReadIfPresent(e, "Step", o.Step);
  ReadIfPresent(e, "Fee", o.Fee);
  ReadIfPresent(e, "FeeAsset", o.FeeAsset);
  ReadIfPresent(e, "AveragePrice", o.AveragePrice);
  ReadIfPresent(e, "Filled", o.Filled);
  ReadIfPresent(e, "TimeInForce", o.TimeInForce);
  ReadIfPresent(e, "Total", o.Total);
  ReadIfPresent(e, "Total1", o.Total1);
  ReadIfPresent(e, "BrokerAcountType", o.BrokerAcountType);
  ReadIfPresent(e, "UpdateTime", o.UpdateTime);
  ReadIfPresent(e, "Condition", o.Condition);
  ReadIfPresent(e, "CustomOrderId", o.CustomOrderId);
  ReadIfPresent(e, "Role", o.Role);
  ReadIfPresent(e, "Price", o.Price);
  ReadIfPresent(e, "OrderStatus", o.OrderStatus);
  ReadIfPresent(e, "Quote", o.Quote);
  ReadIfPresent(e, "QuoteAmount", o.QuoteAmount);
  ReadIfPresent(e, "Stop", o.Stop);
  ReadIfPresent(e, "InitialBalance", o.InitialBalance);
  return o;
}

}  // namespace service
