// Builds the service socket's requests and order records and reads the service's order lists.
#include "service/service_messages.h"

#include <type_traits>
#include <utility>

#include "core/json_read.h"

namespace service {
namespace {

// Identifier is a signed 32-bit field that the service takes as an unsigned 64-bit number.
uint64_t IdentifierOnWire(int32_t identifier) {
  // Sign-extends to 64 bits and then reinterprets as unsigned, so 5 goes out as 5 and -1 goes out
  // as 18446744073709551615.
  return static_cast<uint64_t>(static_cast<int64_t>(identifier));
}

// The record is serialized to text and stored as the string value of "message", so the service
// receives JSON text inside a string member, not a nested object.
std::string Wrapped(const char* type, const Json& record) {
  Json message;
  message["Type"] = type;
  message["message"] = ToText(record);
  return ToText(message);
}

// The signed 32-bit Identifier back from the wire: the unsigned form as its two's complement, a
// plain signed number as it stands.
std::optional<int32_t> IdentifierFromWire(const Json& value) {
  // Signed and floating numbers go through NumberAs unchanged. An unsigned value is read back
  // through int64, so 18446744073709551615 becomes -1.
  if (!value.is_number_unsigned()) return jsonread::NumberAs<int32_t>(value);
  const auto wide = static_cast<int64_t>(value.get<uint64_t>());
  // 4294967295 stays 4294967295 as int64 and falls outside int32, so it is rejected rather than
  // wrapped to -1.
  if (!std::in_range<int32_t>(wide)) return std::nullopt;
  return static_cast<int32_t>(wide);
}

// Reads the member into field. A null counts as a missing key (the service writes empty members
// as null) and leaves field as it is. A number that field cannot hold gives false; a value of
// another JSON type raises nlohmann::json::exception.
template <class T>
bool ReadIfPresent(const Json& element, const char* key, T& field) {
  auto it = element.find(key);
  // Both a missing key and null return true without touching field, so the field keeps its default
  // from OrdersListView.
  if (it == element.end() || it->is_null()) return true;
  // Only an arithmetic field given a JSON number takes the range-checked path. A string field, or
  // a number field given a string, falls through to get<T>, which raises on a type mismatch.
  if constexpr (std::is_arithmetic_v<T>) {
    if (it->is_number()) {
      const auto number = jsonread::NumberAs<T>(*it);
      if (!number) return false;
      field = *number;
      return true;
    }
  }
  field = it->template get<T>();
  return true;
}

// Reads the keys of one list element in order, noting whether every number fit its field.
struct ElementReader {
  const Json& element;
  bool fits = true;

  template <class T>
  void operator()(const char* key, T& field) {
    // ReadIfPresent is evaluated before the &&, so every key is still read after a failure, and
    // fits stays false once any number failed.
    fits = ReadIfPresent(element, key, field) && fits;
  }
  void Identifier(int32_t& field) {
    auto it = element.find("Identifier");
    // A missing, null or non-number Identifier takes the generic path: missing or null leave field
    // alone, while any other type raises in get<int32_t>.
    if (it == element.end() || !it->is_number()) return (*this)("Identifier", field);
    const auto identifier = IdentifierFromWire(*it);
    // On an out-of-range value the field keeps its previous value and only fits records the
    // failure.
    if (identifier) field = *identifier;
    fits = identifier.has_value() && fits;
  }
};

}  // namespace

std::string ToText(const Json& message) {
  // The -1 indent gives compact output. The replace handler writes U+FFFD for invalid UTF-8
  // instead of throwing during dump.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ordered_json keeps insertion order, so the keys go out in exactly the order of these
// assignments. InitialBalance is always written as 10000, whatever the order holds.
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

// The closed form adds OpenPrice, ClosePrice and Profit to the open form's fields, and places its
// keys in a different order than OpenOrderRecord.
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

// The login and ping requests use a lowercase "type" key, while every other request here uses
// "Type".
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

// Only one page is requested: the first 50 history entries (skip 0, take 50).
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

// Reads the keys as the service's list elements name them ("DO", "DC", "Symbolvalue",
// "StategyId"). These differ from the keys OpenOrderRecord and ClosedOrderRecord write, so a
// record cannot be read back with this function.
std::optional<OrdersListView> OrderFromList(const Json& e) {
  OrdersListView o;
  ElementReader read{e};
  read("OrderId", o.OrderId);
  read("Symbol", o.Symbol);
  read("Symbolvalue", o.SymbolValue);
  read("Type", o.Type);
  read("Direction", o.Direction);
  read("DO", o.StartTime);
  read("DC", o.CloseTime);
  read("Barrier", o.Barrier);
  read("BrokerAccountId", o.BrokerAccountId);
  read("Amount", o.Amount);
  read("Open", o.OpenPrice);
  read("Close", o.ClosePrice);
  read("Profit", o.Profit);
  read.Identifier(o.Identifier);
  read("StategyId", o.StrategyId);
  read("StategyName", o.StrategyName);
  read("PublisherOrderId", o.PublisherOrderId);
  read("Source", o.Source);
  read("Step", o.Step);
  read("Fee", o.Fee);
  read("FeeAsset", o.FeeAsset);
  read("AveragePrice", o.AveragePrice);
  read("Filled", o.Filled);
  read("TimeInForce", o.TimeInForce);
  read("Total", o.Total);
  read("Total1", o.Total1);
  read("BrokerAcountType", o.BrokerAcountType);
  read("UpdateTime", o.UpdateTime);
  read("Condition", o.Condition);
  read("CustomOrderId", o.CustomOrderId);
  read("Role", o.Role);
  read("Price", o.Price);
  read("OrderStatus", o.OrderStatus);
  read("Quote", o.Quote);
  read("QuoteAmount", o.QuoteAmount);
  read("Stop", o.Stop);
  read("InitialBalance", o.InitialBalance);
  // A single number that does not fit discards the whole element rather than returning a partly
  // filled order.
  if (!read.fits) return std::nullopt;
  return o;
}

}  // namespace service
