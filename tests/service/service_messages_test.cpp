// The service socket's wire format: key order of every request and of both order record forms,
// the identifier on the wire, the service's list elements, and replace.
#include "service/service_messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "service/server_interface.h"

namespace {

using service::Json;

// Lists the keys in the order the object iterates them, so the tests below can compare that order
// against the order the records were built in.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Each field gets its own value. Identifier -2 tests the wire conversion, InitialBalance 55 tests
// its replacement, and CloseTime is a key neither record form has.
OrdersListView SampleOrder() {
  OrdersListView o;
  o.OrderId = "a1b2-c3";
  o.BrokerAccountId = "acc-1";
  o.Identifier = -2;
  o.StrategyId = "pub-7";
  o.PublisherOrderId = "0";
  o.Source = 2;
  o.Step = 1;
  o.Amount = 2.5;
  o.ExpectedProfit = 2.1;
  o.StartEpoch = 1700000000;
  o.EndEpoch = 1700000060;
  o.StartTime = "14-11-2023 22:13:20";
  o.CloseTime = "never sent";
  o.Symbol = "EUR/USD";
  o.SymbolValue = "EURUSD";
  o.Type = "Up";
  o.BrokerAcountType = "None";
  o.InitialBalance = 55;
  o.OpenPrice = 1.1;
  o.ClosePrice = 1.2;
  o.Profit = 2.1;
  return o;
}

TEST(ServiceMessages, OrderRecordsCarryTheirKeysInOrder) {
  const auto open = service::OpenOrderRecord(SampleOrder());
  EXPECT_EQ(Keys(open),
            (std::vector<std::string>{"OrderId",      "CustomOrderId",    "BrokerAccountId",  "Identifier",
                                      "StrategyId",   "PublisherOrderId", "Source",           "Step",
                                      "StrategyName", "Amount",           "ExpectedProfit",   "StartEpoch",
                                      "EndEpoch",     "StartTime",        "Symbol",           "SymbolValue",
                                      "Type",         "Direction",        "BrokerAcountType", "OrderStatus",
                                      "Filled",       "AveragePrice",     "InitialBalance"}));
  // The closed form is not the open form plus prices: it drops nothing shared but moves
  // OrderStatus, Direction, CustomOrderId, Filled and AveragePrice after Profit.
  const auto closed = service::ClosedOrderRecord(SampleOrder());
  EXPECT_EQ(Keys(closed),
            (std::vector<std::string>{"OrderId",          "BrokerAccountId", "Identifier",  "StrategyId",
                                      "PublisherOrderId", "Source",          "Step",        "StrategyName",
                                      "Amount",           "ExpectedProfit",  "StartEpoch",  "EndEpoch",
                                      "StartTime",        "Symbol",          "SymbolValue", "Type",
                                      "BrokerAcountType", "InitialBalance",  "OpenPrice",   "ClosePrice",
                                      "Profit",           "OrderStatus",     "Direction",   "CustomOrderId",
                                      "Filled",           "AveragePrice"}));
  // Worked example: -2 as an unsigned 64-bit value is 2^64 - 2 = 18446744073709551614.
  for (const auto* record : {&open, &closed}) {
    // The record's own balance is never sent; the service always gets 10000.
    EXPECT_EQ((*record)["InitialBalance"].dump(), "10000");
    // A negative identifier travels as its 64-bit two's complement.
    EXPECT_EQ((*record)["Identifier"].get<uint64_t>(), 18446744073709551614ull);
    EXPECT_EQ((*record)["Amount"].get<double>(), 2.5);
    EXPECT_EQ((*record)["StartEpoch"].get<uint64_t>(), 1700000000u);
  }
  EXPECT_EQ(closed["ClosePrice"].get<double>(), 1.2);
}

TEST(ServiceMessages, ReportsCarryTheRecordAsText) {
  // A report nests the record as a JSON string under "message", not as an object, so the receiver
  // parses twice; the outer keys are only Type then message.
  const auto report = Json::parse(service::AddOpenOrderMessage(SampleOrder()));
  EXPECT_EQ(Keys(report), (std::vector<std::string>{"Type", "message"}));
  EXPECT_EQ(report["Type"], "addopenorder");
  ASSERT_TRUE(report["message"].is_string());
  EXPECT_EQ(Json::parse(report["message"].get<std::string>()), service::OpenOrderRecord(SampleOrder()));

  // The history report has the same two-key shape but carries the closed record form.
  const auto history = Json::parse(service::AddHistoryOrderMessage(SampleOrder()));
  EXPECT_EQ(history["Type"], "addhistoryorder");
  EXPECT_EQ(Json::parse(history["message"].get<std::string>()), service::ClosedOrderRecord(SampleOrder()));
}

TEST(ServiceMessages, RequestsCarryTheirKeysInOrder) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Login alone uses lowercase "type" and puts it last; ping also uses lowercase. The password's
  // quote must come out escaped as \". The history request always asks for skip 0, take 50.
  const Case cases[] = {
      {service::LoginMessage("u@x.com", "p\"w"),
       R"({"Username":"u@x.com","Password":"p\"w","type":"authorize"})"},
      {service::SignalMessage(R"({"a":1})"), R"({"Type":"sendmessagepublisher","message":"{\"a\":1}"})"},
      {service::UpdateOpenOrderMessage("42", 1.5, 1700000060),
       R"({"Type":"updateopenorder","Id":"42","OpenPrice":1.5,"EndTime":1700000060})"},
      {service::HistoryListRequest("acc-1"),
       R"({"AccountId":"acc-1","BrokerAccountType":"None","skip":0,"take":50,"Type":"gethistoryorder"})"},
      {service::OpenListRequest("acc-1"),
       R"({"AccountId":"acc-1","BrokerAccountType":"None","Type":"getopenorder"})"},
      {service::CopyListRequest("acc-1", "Binary"),
       R"({"AccountId":"acc-1","BrokerAccountType":"None","Broker":"Binary","Type":"getallcopyorders"})"},
      {service::PingMessage(), R"({"type":"ping"})"},
  };
  // The whole text is compared, so spacing, escaping and key order all count, not just the parsed
  // content.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ServiceMessages, ListElementsFillTheirFieldsByTheListsKeys) {
  // List elements use their own key names: Symbolvalue, DO and DC for the start and close times,
  // Open and Close for prices, StategyId and StategyName. A null Barrier and an unknown key are
  // both accepted.
  const auto listed = service::OrderFromList(Json::parse(R"({
      "OrderId": "9", "Symbol": "EUR/USD", "Symbolvalue": "frxEURUSD", "DO": "01-01-2024 10:00:00",
      "DC": "01-01-2024 10:01:00", "Open": 1.1, "Close": 1.2, "Profit": -1, "Identifier": 3,
      "StategyId": "pub-7", "StategyName": "s", "Source": 2, "Step": 1, "Amount": 5,
      "BrokerAcountType": "None", "InitialBalance": 10000, "Barrier": null, "Unknown": true})"));
  ASSERT_TRUE(listed);
  const OrdersListView& order = *listed;
  EXPECT_EQ(order.OrderId, "9");
  EXPECT_EQ(order.SymbolValue, "frxEURUSD");
  EXPECT_EQ(order.StartTime, "01-01-2024 10:00:00");
  EXPECT_EQ(order.CloseTime, "01-01-2024 10:01:00");
  EXPECT_EQ(order.OpenPrice, 1.1);
  EXPECT_EQ(order.ClosePrice, 1.2);
  EXPECT_EQ(order.Profit, -1);
  EXPECT_EQ(order.Identifier, 3);
  EXPECT_EQ(order.StrategyId, "pub-7");
  EXPECT_EQ(order.Source, 2);
  EXPECT_EQ(order.Amount, 5);
  EXPECT_EQ(order.Barrier, "");  // null reads as a missing key
  // Keys absent from the element leave the field at its default: empty text or zero.
  EXPECT_EQ(order.Direction, "");
  EXPECT_EQ(order.ExpectedProfit, 0);

  // A string field given a number throws instead of dropping the element, unlike the out-of-range
  // numbers in the next test.
  EXPECT_THROW(service::OrderFromList(Json::parse(R"({"OrderId": 9})")), nlohmann::json::exception);
}

// A number its field cannot hold drops the element; converting it would be undefined.
TEST(ServiceMessages, ListElementWithANumberItsFieldCannotHoldIsDropped) {
  // An Identifier is kept if it fits int32 or is the wire form of a negative int32, i.e. 2^64
  // minus a value up to 2^31. Example: 18446744071562067968 = 2^64 - 2^31 gives INT32_MIN.
  // 4294967295 lies between both ranges, so it is dropped.
  const struct {
    const char* element;
    std::optional<int32_t> identifier;  // nothing: dropped
  } cases[] = {
      {R"({"Source": 1e300})", std::nullopt},
      {R"({"Step": -3e9})", std::nullopt},
      {R"({"Source": 4294967296})", std::nullopt},
      {R"({"Step": 1.5})", std::nullopt},
      {R"({"Identifier": -1.5e300})", std::nullopt},
      {R"({"Identifier": 4294967295})", std::nullopt},
      {R"({"Identifier": 18446744073709551615})", -1},  // the wire form of -1
      {R"({"Identifier": 18446744071562067968})", INT32_MIN},
      {R"({"Identifier": -7})", -7},
      {R"({"Identifier": 2147483647.0, "Source": 2.0})", INT32_MAX},
      {R"({"Amount": 1e300, "Profit": -2})", 0},  // a double holds it
  };
  // Whole-valued doubles such as 2147483647.0 and 2.0 are accepted, while 1.5 in Step is dropped.
  // Amount 1e300 fits a double; Identifier is absent there and stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const auto order = service::OrderFromList(Json::parse(c.element));
    // A dropped element comes back as an empty optional, so presence must match the case before
    // the identifier is read.
    ASSERT_EQ(order.has_value(), c.identifier.has_value());
    if (order) {
      EXPECT_EQ(order->Identifier, *c.identifier);
    }
  }
}

TEST(ServiceMessages, ReplaceChangesTheFirstOccurrenceOnly) {
  struct Case {
    std::string text, from, to;
    bool result;
    std::string after;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", true, "a+b-c"},
      {"abc", "x", "y", false, "abc"},
      {"abc", "", ">", true, ">abc"},
  };
  // Taken by copy because replace edits its first argument in place and the cases array is const.
  // Example: an empty 'from' matches at position 0, so ">" is inserted in front of "abc".
  for (auto c : cases) {
    EXPECT_EQ(replace(c.text, c.from, c.to), c.result);
    EXPECT_EQ(c.text, c.after);
  }
}

}  // namespace
