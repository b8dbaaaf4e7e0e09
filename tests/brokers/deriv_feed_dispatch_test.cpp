// The Deriv feed's dispatch of text messages: live bars, candle history, proposals, the
// authorization, replies without a requester, other brokers, refused requests, messages that
// are dropped and branches that fail half-way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "brokers/deriv_feed_fixture.h"
#include "concurrency/pool.h"

using nlohmann::json;
using testsupport::DerivFeedTest;
using testsupport::FakeChart;
using testsupport::PumpUntil;

namespace {

// Builds a live bar in the broker's shape. The close can be any JSON value, so tests can pass a
// string, a number or something unreadable. High, open and open_time are strings while low is a
// number, so the dispatch must read prices in both forms.
json OhlcMessage(json close, const std::string& symbol = "frxEURUSD", int granularity = 60) {
  return {{"msg_type", "ohlc"},
          {"req_id", 99},
          {"ohlc",
           {{"close", close},
            {"epoch", 1700000042},
            {"granularity", granularity},
            {"high", "1.08130"},
            {"id", "sub-1"},
            {"low", 1.081},
            {"open", "1.08110"},
            {"open_time", "1700000040"},
            {"pip_size", 5},
            {"symbol", symbol}}},
          {"subscription", {{"id", "sub-1"}}}};
}

// Builds a proposal reply. Its echo_req repeats the contract_type, and the tests show that this
// echoed type, not the reply body, decides which label gets the payout. The payout may be a number
// or a string.
json Proposal(uint64_t reqId, const std::string& contractType, json payout = 19.5) {
  return {{"echo_req", {{"proposal", 1}, {"amount", 10}, {"contract_type", contractType}, {"req_id", reqId}}},
          {"msg_type", "proposal"},
          {"proposal", {{"ask_price", 10}, {"id", "p1"}, {"payout", payout}}},
          {"req_id", reqId}};
}

// Builds a refusal with an error object under any msg_type. The tests expect the error's message
// to end up in the request's Error.
json Refusal(const std::string& msgType, uint64_t reqId, const std::string& message) {
  return {{"error", {{"code", "X"}, {"message", message}}}, {"msg_type", msgType}, {"req_id", reqId}};
}

// Puts an open order straight into the shared order view model, with expected profit 9.5 on an
// amount of 10, so that a live bar of its symbol has something to price.
void AddOpenOrder(const std::string& id, const std::string& symbol, double openPrice) {
  auto order = std::make_unique<OrdersListView>();
  order->OrderId = id;
  order->SymbolValue = symbol;
  order->Type = "Higher";
  order->OpenPrice = openPrice;
  order->ExpectedProfit = 9.5;
  order->Amount = 10;
  OrderViewModel->Add(order);
}

}  // namespace

TEST_F(DerivFeedTest, OhlcUpdatesPriceLabelMatchingChartsAndOpenOrders) {
  myclass->CurrentSymbolValue = std::string("frxEURUSD");
  myclass->CurrentSymbol = std::string("EURUSD");
  // Only the chart whose symbol and bar length both match the message (frxEURUSD, granularity 60)
  // gets the bar; m5 differs only in bar length and other only in symbol.
  FakeChart m1{"frxEURUSD", 60, {}}, m5{"frxEURUSD", 300, {}}, other{"R_100", 60, {}};
  myclass->Charts = std::vector<ChartEx*>{m1.AsChart(), m5.AsChart(), other.AsChart()};
  AddOpenOrder("1", "frxEURUSD", 1.08);
  AddOpenOrder("2", "R_100", 1.08);

  Dispatch(OhlcMessage("1.08123"));

  // The label joins the display name in CurrentSymbol with the close exactly as received, not the
  // broker symbol value.
  EXPECT_EQ(priceLabel.text, "EURUSD 1.08123");
  ASSERT_EQ(m1.ticks.size(), 1u);
  EXPECT_TRUE(m5.ticks.empty());  // other bar length
  EXPECT_TRUE(other.ticks.empty());
  const Ohlc& bar = m1.ticks[0];
  EXPECT_DOUBLE_EQ(bar.Close, 1.08123);
  EXPECT_DOUBLE_EQ(bar.High, 1.0813);
  EXPECT_DOUBLE_EQ(bar.Low, 1.081);  // a JSON number reads as well
  EXPECT_DOUBLE_EQ(bar.Open, 1.0811);
  EXPECT_EQ(bar.Epoch, 1700000042);
  EXPECT_EQ(bar.OpenTime, 1700000040);
  // Order 1 shares the bar's symbol, so it takes 1.08123 as its close price and shows profit 9.5
  // with that close above its 1.08 open. Order 2 on R_100 keeps a close price of 0.
  EXPECT_DOUBLE_EQ(OrderViewModel->Get("1").ClosePrice, 1.08123);
  EXPECT_DOUBLE_EQ(OrderViewModel->Get("1").Profit, 9.5);
  EXPECT_DOUBLE_EQ(OrderViewModel->Get("2").ClosePrice, 0);
}

TEST_F(DerivFeedTest, OhlcOfAnotherSymbolLeavesTheLabelAndAnUnreadablePriceCountsAsZero) {
  myclass->CurrentSymbolValue = std::string("frxEURUSD");
  myclass->CurrentSymbol = std::string("EURUSD");
  priceLabel.text = "EURUSD 1.1";
  FakeChart chart{"R_100", 60, {}};
  myclass->Charts = std::vector<ChartEx*>{chart.AsChart()};
  // The bar's symbol differs from CurrentSymbolValue, so the label keeps its text. The R_100 chart
  // still takes the bar, with the unreadable close "n/a" read as 0.
  Dispatch(OhlcMessage("n/a", "R_100"));
  EXPECT_EQ(priceLabel.text, "EURUSD 1.1");
  ASSERT_EQ(chart.ticks.size(), 1u);
  EXPECT_DOUBLE_EQ(chart.ticks[0].Close, 0);
}

TEST_F(DerivFeedTest, CandlesCompleteWithThePayloadOnly) {
  auto request = Pending(7);
  const json reply = {{"candles", json::array({{{"close", 1.1}, {"epoch", 1700000000}}})},
                      {"msg_type", "candles"},
                      {"req_id", 7}};
  Dispatch(reply);
  ASSERT_TRUE(request->Completed.IsSet());
  // Candles complete their request with the whole reply text as payload, and unlike proposals they
  // leave Success false.
  EXPECT_EQ(request->Payload, reply.dump());
  EXPECT_FALSE(request->Success);
}

// Only CALL writes the rise label and only PUT writes the fall label, each repainting its button
// once. A string payout ("18.75") is shown as given. CALLE and PUTE still complete their request
// but touch neither label.
TEST_F(DerivFeedTest, ProposalsShowThePayoutOfRiseAndFallOnly) {
  const struct {
    const char* contractType;
    json payout;
    const char* rise;
    const char* fall;
  } cases[] = {{"CALL", 19.5, "Payout $19.5", ""},
               {"PUT", "18.75", "", "Payout $18.75"},
               {"CALLE", 19.1, "", ""},
               {"PUTE", 19.1, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contractType);
    riseLabel.text.clear();
    fallLabel.text.clear();
    const int riseRepaints = riseButton.repaints, fallRepaints = fallButton.repaints;
    auto request = Pending(8);
    const json reply = Proposal(8, c.contractType, c.payout);
    Dispatch(reply);
    ASSERT_TRUE(request->Completed.IsSet());
    EXPECT_TRUE(request->Success);
    EXPECT_EQ(request->Payload, reply.dump());
    EXPECT_EQ(riseLabel.text, c.rise);
    EXPECT_EQ(fallLabel.text, c.fall);
    // *c.rise is the first character of the expected text, so an empty expectation means no
    // repaint is expected.
    EXPECT_EQ(riseButton.repaints - riseRepaints, *c.rise ? 1 : 0);
    EXPECT_EQ(fallButton.repaints - fallRepaints, *c.fall ? 1 : 0);
  }
}

// A label whose change raises once the request's wait has ended or at once, standing for any
// branch that fails after it claimed its request.
class FailingLabel : public ui::TextLabel {
 public:
  explicit FailingLabel(std::function<void()> before) : before_(std::move(before)) {}
  // before_ runs first so that a case can hold the branch, and the throw afterwards stands for the
  // failure after the claim.
  void SetText(const std::string&) override {
    before_();
    throw std::runtime_error("label gone");
  }
  std::string Text() const override { return {}; }

 private:
  std::function<void()> before_;
};

// A branch that raises after it claimed its request lets the claim go and completes the request,
// so the requester ends at once, whether it is still waiting or its wait has just run out.
TEST_F(DerivFeedTest, ABranchThatFailsEndsItsRequestPromptly) {
  // Each case has its own id so that the second run cannot meet the first run's pending record.
  const struct {
    const char* name;
    uint64_t id;
    std::chrono::milliseconds replyTimeout;
    bool waitForTheWaitToEnd;
  } cases[] = {
      // Only a completed request ends a wait this long.
      {"still waiting", 77001, std::chrono::hours(1), false},
      // The requester's wait ends while the branch holds the claim; it then looks at the record.
      {"wait ended meanwhile", 77002, std::chrono::milliseconds(20), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t id = c.id;
    // In the second case the callback polls until the requester's entry is gone, so the label
    // throws only after that wait has run out. In the first case it returns at once.
    FailingLabel failing([&c, id] {
      while (c.waitForTheWaitToEnd && myclass->PendingRequests.Contains(id))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    myclass->RiseLabel = &failing;
    DerivCon->ReplyTimeout = c.replyTimeout;
    // The responder answers the sent proposal with a matching CALL reply, so the dispatch reaches
    // the rise label and throws there.
    SetBrokerResponder([id](const Json&) { return std::vector<std::string>{Proposal(id, "CALL").dump()}; });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // PriceProposal blocks until its request ends, so it runs on a pool task while this thread
    // pumps. With the hour-long timeout, only a completed request can set done within 5 s.
    concurrency::RunTask([done, id] {
      DerivCon->PriceProposal(Proposal(id, "CALL")["echo_req"].dump(), id);
      *done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done->load(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(myclass->PendingRequests.Contains(id));
    // Puts the fixture's label back, because failing is destroyed at the end of this iteration.
    myclass->RiseLabel = &riseLabel;
  }
}

TEST_F(DerivFeedTest, RefusedProposalKeepsTheErrorAndLogsIt) {
  auto request = Pending(9);
  // A refused proposal completes unsuccessfully, keeps the broker's message as Error, keeps a
  // non-empty payload, logs the message and writes no label.
  Dispatch(Refusal("proposal", 9, "Trading is not offered for this asset."));
  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_FALSE(request->Success);
  EXPECT_EQ(request->Error, "Trading is not offered for this asset.");
  EXPECT_FALSE(request->Payload.empty());
  EXPECT_TRUE(testsupport::Logged("Sarvelion", "Trading is not offered for this asset."));
  EXPECT_TRUE(riseLabel.text.empty());
}

TEST_F(DerivFeedTest, AuthorizeStoresTheBalanceAndStartsTheServiceSynchronisation) {
  connectionLabel.text = "Disconnected";
  auto request = Pending(10);
  const int repaints = orderGrid.repaints;
  const json reply = {{"authorize", {{"balance", 1234.567}, {"currency", "USD"}, {"loginid", "VRTC42"}}},
                      {"msg_type", "authorize"},
                      {"req_id", 10}};
  // An accepted authorize stores the balance, shows Connected, repaints the order grid and logs
  // the login id. Its reply text goes to Message rather than Payload.
  Dispatch(reply);

  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_TRUE(request->Success);
  EXPECT_EQ(request->Message, reply.dump());
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 1234.567);
  EXPECT_EQ(connectionLabel.text, "Connected");
  EXPECT_GT(orderGrid.repaints, repaints);
  EXPECT_TRUE(testsupport::Logged("Sarvelion", "Deriv broker logged in successfully account id: VRTC42"));
  // The three service requests are sent asynchronously, so the test pumps until the last one
  // appears. The sent list must then hold exactly these three, in this order.
  ASSERT_TRUE(PumpUntil([&] { return Module().SentOfType("getallcopyorders").size() == 1; }));
  std::vector<std::string> order;
  for (const auto& text : Module().Sent()) order.push_back(json::parse(text).value("Type", ""));
  EXPECT_EQ(order, (std::vector<std::string>{"gethistoryorder", "getopenorder", "getallcopyorders"}));
}

TEST_F(DerivFeedTest, RefusedAuthorizeLogsAndStartsNothing) {
  auto request = Pending(12);
  // A refused authorize logs a fixed failure line followed by the broker's message. Even after
  // pumping 100 ms, nothing has been sent and the balance stays 0.
  Dispatch(Refusal("authorize", 12, "The token is invalid."));
  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_FALSE(request->Success);
  EXPECT_EQ(request->Error, "The token is invalid.");
  const auto log = LoggedMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Log in failed");
  EXPECT_EQ(log.back(), "The token is invalid.");
  testsupport::PumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(Module().Sent().empty());
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 0);
}

TEST_F(DerivFeedTest, ARefusalOfAnyNameEndsItsRequestAtOnce) {
  // The broker names the refusal of a history request after the request, not "candles".
  for (const char* type : {"ticks_history", "candles", "proposal_open_contract", "trading_times", "forget"}) {
    SCOPED_TRACE(type);
    auto request = Pending(13);
    Dispatch(Refusal(type, 13, "Input validation failed: granularity"));
    ASSERT_TRUE(request->Completed.IsSet());
    EXPECT_FALSE(request->Success);
    EXPECT_EQ(request->Error, "Input validation failed: granularity");
    EXPECT_TRUE(request->Payload.empty());
  }
}

TEST_F(DerivFeedTest, RepliesWithoutAWaitingRequestAreIgnored) {
  auto other = Pending(14);
  // These replies name req_id 15 or no id, so no pending record matches them. They complete
  // nothing, write no label and store no balance, and request 14 stays open.
  Dispatch({{"candles", json::array()}, {"msg_type", "candles"}, {"req_id", 15}});
  Dispatch(Proposal(15, "CALL"));
  Dispatch({{"authorize", {{"balance", 5}, {"loginid", "X"}}}, {"msg_type", "authorize"}, {"req_id", 15}});
  Dispatch({{"msg_type", "trading_times"}, {"trading_times", json::object()}});
  EXPECT_FALSE(other->Completed.IsSet());
  EXPECT_TRUE(riseLabel.text.empty());
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 0);
  // A live bar needs no request.
  myclass->CurrentSymbolValue = std::string("frxEURUSD");
  myclass->CurrentSymbol = std::string("EURUSD");
  Dispatch(OhlcMessage("1.2"));
  EXPECT_EQ(priceLabel.text, "EURUSD 1.2");
}

TEST_F(DerivFeedTest, MessagesWhileAnotherBrokerIsActiveOnlyMarkTheActivityTime) {
  // While BrokerType names another broker, each message only updates LastBrokerMessageTime; the
  // proposal and the bar go unhandled.
  myclass->BrokerType = std::string("Quotex");
  myclass->CurrentSymbolValue = std::string("frxEURUSD");
  auto request = Pending(16);
  Dispatch(Proposal(16, "CALL"));
  Dispatch(OhlcMessage("1.2"));
  EXPECT_GT(myclass->LastBrokerMessageTime.load(), 0);
  EXPECT_FALSE(request->Completed.IsSet());
  EXPECT_TRUE(riseLabel.text.empty());
  EXPECT_TRUE(priceLabel.text.empty());
}

TEST_F(DerivFeedTest, UnreadableMessagesAreDroppedAndTheFeedGoesOn) {
  myclass->CurrentSymbolValue = std::string("frxEURUSD");
  // ListSymbol makes the symbol known, so a bar that did read well would write the price label;
  // the broken bars below must not.
  ListSymbol("frxEURUSD", "EURUSD");
  json noClose = OhlcMessage("1.1");
  noClose["ohlc"].erase("close");
  json badEpoch = OhlcMessage("1.1");
  badEpoch["ohlc"]["epoch"] = -5;
  json objectPrice = OhlcMessage(json::object());
  json noEcho = Proposal(17, "CALL");
  noEcho.erase("echo_req");
  json noPayout = Proposal(17, "CALL");
  noPayout["proposal"].erase("payout");
  // Covers empty and non-JSON text, a non-object, wrong field types, a negative or non-numeric
  // req_id, missing payload fields, broken bars and proposals, and buy or transaction messages.
  // Each must leave every checked value untouched.
  const std::string texts[] = {
      "",
      "not json",
      "[1,2,3]",
      R"({"msg_type": 5, "req_id": 17})",
      R"({"req_id": 17, "candles": []})",
      R"({"msg_type": "candles", "req_id": -17})",
      R"({"msg_type": "candles", "req_id": "17x"})",
      R"({"msg_type": "proposal", "req_id": 17})",
      R"({"msg_type": "authorize", "req_id": 17, "authorize": {"loginid": "X"}})",
      R"({"msg_type": "authorize", "req_id": 17, "error": {"code": "X"}})",
      R"({"msg_type": "buy", "req_id": 17, "buy": {"contract_id": 1}})",
      R"({"msg_type": "transaction", "transaction": {"contract_id": 1, "action": "sell"}})",
      R"({"msg_type": "ohlc", "ohlc": "1.1"})",
      R"({"msg_type": "ohlc"})",
      noClose.dump(),
      badEpoch.dump(),
      objectPrice.dump(),
      noEcho.dump(),
      noPayout.dump(),
      "{\"msg_type\": \"candles\", \"req_id\": 17, \"x\": \"\xff\"}",
  };
  auto request = Pending(17);
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // Resetting the time before each text shows that this text alone updated it.
    myclass->LastBrokerMessageTime = 0;
    // The raw text goes to the connection's OnMessage, the same entry a received frame uses, so
    // parsing failures are tested as well as dispatch.
    WebCon->OnMessage(text);
    EXPECT_GT(myclass->LastBrokerMessageTime.load(), 0);
    EXPECT_FALSE(request->Completed.IsSet());
    EXPECT_TRUE(priceLabel.text.empty());
    EXPECT_TRUE(riseLabel.text.empty());
    EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
    EXPECT_DOUBLE_EQ(myclass->Balance.load(), 0);
  }
  // The next readable reply is dispatched as usual.
  Dispatch({{"candles", json::array()}, {"msg_type", "candles"}, {"req_id", 17}});
  EXPECT_TRUE(request->Completed.IsSet());
}
