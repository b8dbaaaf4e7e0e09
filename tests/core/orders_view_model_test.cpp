// OrdersListViewViewModel: duplicates, scroll-bar figures with the footer row, running profit,
// the copies handed out, and the contract lookup against a fake Deriv feed.
#include "core/orders_view_model.h"

#include <gtest/gtest.h>

#include "brokers/deriv_broker.h"
#include "brokers/fake_deriv_feed.h"
#include "core/static.h"
#include "support/fake_controls.h"
#include "support/pump.h"
#include "sys/clock.h"
#include "text/time_format.h"

using nlohmann::json;
using testsupport::FakeDerivFeed;
using testsupport::FakePaintTarget;
using testsupport::FakeScrollBar;

namespace {

// Defaults make a winning-price check easy: a "Higher" order on frxEURUSD opened at 1.1, staking
// 1, paying 0.95 when it wins. A nonzero open price means the order already has its entry.
std::unique_ptr<OrdersListView> MakeOrder(const std::string& id, const std::string& type = "Higher",
                                          double openPrice = 1.1, double expectedProfit = 0.95) {
  auto order = std::make_unique<OrdersListView>();
  order->OrderId = id;
  order->SymbolValue = "frxEURUSD";
  order->Type = type;
  order->OpenPrice = openPrice;
  order->ExpectedProfit = expectedProfit;
  order->Amount = 1;
  return order;
}

void AddOrder(OrdersListViewViewModel& model, std::unique_ptr<OrdersListView> order) {
  // Add returns false when it took the order and true when the id was already listed. The ASSERT
  // only ends this helper, not the calling test.
  ASSERT_FALSE(model.Add(order));
}

// DerivCon's sender is installed once: lookups still finishing from one test never see it change.
FakeDerivFeed& DerivConFeed() {
  // The static's initializer runs once, even with several threads. The feed is never deleted, so
  // the sender installed in DerivCon keeps pointing at a live feed for the rest of the process.
  static FakeDerivFeed* feed = [] {
    auto* f = new FakeDerivFeed;
    DerivCon->SendFunction = f->Sender();
    return f;
  }();
  return *feed;
}

// Answers every contract request with the given "proposal_open_contract" object.
FakeDerivFeed::Responder ContractReply(json contract) {
  return [contract](const json& request) -> std::optional<std::string> {
    // The request's req_id is echoed back so the connection can match the reply to its request.
    json reply{{"msg_type", "proposal_open_contract"}, {"req_id", request.at("req_id")}};
    // A null contract leaves the object out entirely, which gives the "no contract object" case.
    if (!contract.is_null()) reply["proposal_open_contract"] = contract;
    return reply.dump();
  };
}

const std::string kTimeFormat = "%d-%m-%Y %H:%M:%S";

struct BoundModel {
  // The default 275 pixels hold the header and ten 25-pixel rows.
  explicit BoundModel(double height = 275) : grid(height) {
    model.Grid = &grid;
    model.ScrollBar = &bar;
  }
  FakePaintTarget grid;
  FakeScrollBar bar;
  // Declared after grid and bar, so it is destroyed before the controls it points at.
  OrdersListViewViewModel model;
};

class BinaryBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installs the fake sender before the session begins, so nothing reaches a real link.
    DerivConFeed();
    myclass->BrokerType = "Binary";
    session_ = BrokerSession::Begin("Binary", "CR900001", "Demo", 1089);
  }
  void TearDown() override {
    session_->End();
    // TearDown restores the defaults other tests expect: Quotex, which never looks contracts up,
    // and the normal reply timeout, which one test lowers to 50 ms.
    myclass->BrokerType = "Quotex";
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
  }

  // The Deriv connection the contract requests go on.
  std::shared_ptr<BrokerSession> session_;
};

}  // namespace

TEST(OrderViewModel, AddOfAListedIdKeepsTheListAndTheCallersRecordButStillRefreshes) {
  BoundModel b;
  AddOrder(b.model, MakeOrder("1"));
  auto again = MakeOrder("1");
  again->Amount = 99;
  // Set to -1 so that reading 0 afterwards shows the duplicate Add still sized the bar: one row
  // fits in 275 pixels.
  b.bar.max = -1;
  EXPECT_TRUE(b.model.Add(again));
  ASSERT_NE(again, nullptr);
  // The refused order is neither moved from nor changed, and the listed copy keeps Amount 1.
  EXPECT_EQ(again->Amount, 99);
  EXPECT_EQ(b.model.GetOrderCount(), 1);
  EXPECT_EQ(b.model.Get("1").Amount, 1);
  EXPECT_EQ(b.bar.max, 0);  // sized again
  EXPECT_EQ(b.grid.repaints, 2);
}

TEST(OrderViewModel, FooterRowLeavesTenRowsInA300PixelGrid) {
  // 300 pixels minus a 25-pixel header and a 25-pixel footer leave 250, exactly ten rows.
  BoundModel b(300);  // the header, ten rows and the footer
  b.model.HasFooter = true;
  for (int i = 1; i <= 10; ++i) AddOrder(b.model, MakeOrder(std::to_string(i)));
  EXPECT_FALSE(b.bar.visible);
  EXPECT_EQ(b.bar.max, 0);
  AddOrder(b.model, MakeOrder("11"));
  EXPECT_TRUE(b.bar.visible);
  // Eleven rows give max 11 × 25 = 275. The viewport stays at the ten rows' 250.
  EXPECT_EQ(b.bar.max, 275);
  EXPECT_EQ(b.bar.viewport, 250);
  b.model.Remove("11");
  EXPECT_FALSE(b.bar.visible);
  EXPECT_EQ(b.bar.max, 0);
  // Eleven adds and one remove each repaint once.
  EXPECT_EQ(b.grid.repaints, 12);

  BoundModel noFooter(300);  // eleven rows fit without the footer
  for (int i = 1; i <= 11; ++i) AddOrder(noFooter.model, MakeOrder(std::to_string(i)));
  EXPECT_FALSE(noFooter.bar.visible);
  AddOrder(noFooter.model, MakeOrder("12"));
  // Without the footer 275 pixels show eleven rows, so the viewport is 275.
  EXPECT_EQ(noFooter.bar.viewport, 275);
  noFooter.model.Clear();
  EXPECT_EQ(noFooter.model.GetOrderCount(), 0);
  EXPECT_FALSE(noFooter.bar.visible);
}

TEST(OrderViewModel, LivePricesGiveExpectedProfitOnlyWhenStrictlyWinning) {
  const struct {
    const char* type;
    double price;
    double profit;
  } cases[] = {
      {"Higher", 1.1001, 0.95}, {"Higher", 1.1, -1},    {"Higher", 1.0999, -1},  {"Up", 1.1001, 0.95},
      {"Up", 1.1, -1},          {"Up", 1.0999, -1},     {"Lower", 1.0999, 0.95}, {"Lower", 1.1, -1},
      {"Lower", 1.1001, -1},    {"Down", 1.0999, 0.95}, {"Down", 1.1, -1},       {"Down", 1.1001, -1},
      {"Touch", 1.2, 7},  // neither direction: the profit stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.price));
    BoundModel b;
    auto order = MakeOrder("1", c.type, 1.1000, 0.95);
    order->Profit = 7;
    AddOrder(b.model, std::move(order));
    auto other = MakeOrder("2", c.type);
    // A second symbol shows that a price only touches orders whose SymbolValue matches.
    other->SymbolValue = "R_100";
    AddOrder(b.model, std::move(other));
    b.model.ModifyClosePriceAndProfit1("frxEURUSD", c.price);
    EXPECT_EQ(b.model.Get("1").ClosePrice, c.price);
    EXPECT_EQ(b.model.Get("1").Profit, c.profit);
    EXPECT_EQ(b.model.Get("2").ClosePrice, 0);
    // Two adds plus one price update.
    EXPECT_EQ(b.grid.repaints, 3);
  }
}

TEST(OrderViewModel, GetAndGetOrderCopyOnlyTheirFields) {
  OrdersListViewViewModel model;
  auto order = std::make_unique<OrdersListView>();
  OrdersListView& o = *order;
  o.OrderId = "42";
  o.CustomOrderId = "c";
  o.Amount = 2;
  o.Identifier = 3;
  o.StrategyId = "s";
  o.PublisherOrderId = "77";
  o.StartTime = "st";
  o.CloseTime = "ct";
  o.Symbol = "EURUSD";
  o.Type = "Up";
  o.Barrier = "b";
  o.OpenPrice = 1.5;
  o.ClosePrice = 1.6;
  o.Profit = 0.8;
  o.BrokerAccountId = "acc";
  o.BrokerAcountType = "Real";
  o.SymbolValue = "frxEURUSD";
  o.Source = 2;
  o.StrategyName = "n";
  o.Step = 4;
  o.InitialBalance = 10000;
  o.StartEpoch = 100;
  o.EndEpoch = 200;
  o.Direction = "d";
  o.OrderStatus = "os";
  o.AveragePrice = 9;
  o.Filled = 8;
  o.ExpectedProfit = 0.9;  // none of these is handed out
  // Neither Get nor GetOrder hands out ExpectedProfit or any field set on this line and the next;
  // expectCommon expects them zero or empty.
  o.UpdateTime = o.Condition = o.FeeAsset = o.TimeInForce = o.Total1 = o.Role = o.Quote = o.QuoteAmount = "x";
  o.Fee = o.Total = o.Price = o.Stop = 5;
  // Copied before ownership moves into the model, so the expected values can still be read.
  const OrdersListView listed = o;
  AddOrder(model, std::move(order));

  const auto expectCommon = [&](const OrdersListView& c) {
    EXPECT_EQ(c.OrderId, "42");
    EXPECT_EQ(c.Amount, 2);
    EXPECT_EQ(c.Identifier, 3);
    EXPECT_EQ(c.StrategyId, "s");
    EXPECT_EQ(c.PublisherOrderId, "77");
    EXPECT_EQ(c.StartTime + c.CloseTime + c.Symbol + c.Type + c.Barrier, "stctEURUSDUpb");
    // Open price, close price and profit are compared through their sum.
    EXPECT_EQ(c.OpenPrice + c.ClosePrice + c.Profit, listed.OpenPrice + listed.ClosePrice + listed.Profit);
    EXPECT_EQ(c.BrokerAccountId + c.BrokerAcountType + c.SymbolValue + c.StrategyName, "accRealfrxEURUSDn");
    EXPECT_EQ(c.Source, 2);
    EXPECT_EQ(c.Step, 4);
    EXPECT_EQ(c.InitialBalance, 10000);
    EXPECT_EQ(c.StartEpoch, 100u);
    EXPECT_EQ(c.EndEpoch, 200u);
    EXPECT_EQ(c.ExpectedProfit, 0);
    EXPECT_EQ(
        c.UpdateTime + c.Condition + c.FeeAsset + c.TimeInForce + c.Total1 + c.Role + c.Quote + c.QuoteAmount,
        "");
    EXPECT_EQ(c.Fee + c.Total + c.Price + c.Stop, 0);
  };
  // Get(id) copies the common fields plus CustomOrderId, Direction, OrderStatus, AveragePrice and
  // Filled, and sets Found.
  const OrdersListView got = model.Get("42");
  expectCommon(got);
  EXPECT_TRUE(got.Found);
  EXPECT_EQ(got.CustomOrderId + got.Direction + got.OrderStatus, "cdos");
  EXPECT_EQ(got.AveragePrice, 9);
  EXPECT_EQ(got.Filled, 8);

  // GetOrder(index) copies only the common fields. An index of 1 or -1 falls outside the one
  // listed order and throws.
  const OrdersListView at = model.GetOrder(0);
  expectCommon(at);
  EXPECT_EQ(at.CustomOrderId + at.Direction + at.OrderStatus, "");
  EXPECT_EQ(at.AveragePrice + at.Filled, 0);
  EXPECT_THROW(model.GetOrder(1), std::out_of_range);
  EXPECT_THROW(model.GetOrder(-1), std::out_of_range);
}

TEST(OrderViewModel, AnIdThatIsNotListedChangesNothingButStillRepaints) {
  BoundModel b;
  AddOrder(b.model, MakeOrder("1"));
  const OrdersListView missing = b.model.Get("2");
  EXPECT_FALSE(missing.Found);
  // A missing id gives a default record, so callers test Found rather than the fields.
  EXPECT_EQ(missing.OrderId, "");
  EXPECT_EQ(missing.OpenPrice, 0);
  b.model.ModifyOpenPriceAndEndTime("2", 5, 1700000000);
  b.model.Remove("2");
  EXPECT_EQ(b.model.GetOrderCount(), 1);
  EXPECT_EQ(b.model.Get("1").OpenPrice, 1.1);
  // The add, the modify and the remove each repaint, even though the last two matched nothing.
  EXPECT_EQ(b.grid.repaints, 3);
}

TEST(OrderViewModel, OpenPriceAndEndTimeSetTheCloseTimeText) {
  OrdersListViewViewModel model;
  AddOrder(model, MakeOrder("1"));
  model.ModifyOpenPriceAndEndTime("1", 1.2345, 1700000300);
  const OrdersListView o = model.Get("1");
  EXPECT_EQ(o.OpenPrice, 1.2345);
  EXPECT_EQ(o.EndEpoch, 1700000300u);
  // CloseTime holds the end epoch as local-time text in kTimeFormat. The non-empty check stops two
  // empty strings from passing as equal.
  EXPECT_EQ(o.CloseTime, text::FormatLocalTime(1700000300, kTimeFormat));
  EXPECT_FALSE(o.CloseTime.empty());
}

// One lookup at a time, and one in a pause: a price that comes while it waits for the broker
// starts none (the link may be slow, and each would ask again), nor does one within the pause after
// it ended without an entry; the first price after the pause starts the next. Follow does not wait
// for the pause. On Quotex nothing is looked up.
TEST_F(BinaryBroker, AnOrderWithoutEntryPriceIsLookedUpOnceAtATimeAndOnceInAPauseOnDerivOnly) {
  // Open but with no entry tick, so every lookup here ends without an entry and starts the pause.
  DerivConFeed().SetResponder(ContractReply({{"status", "open"}}));
  const uint64_t start = 1700000000000;
  sys::SetClockForTests(start);
  struct ClockBack {
    // Restoring the real clock in a destructor also covers an ASSERT that leaves the test early.
    ~ClockBack() { sys::SetClockForTests(0); }
  } clockBack;
  OrdersListViewViewModel model;
  // The lookups hold the model: they end before it goes, whatever the checks below found.
  struct LookupsEnded {
    ~LookupsEnded() { EXPECT_TRUE(testsupport::FinishBackgroundTasks()); }
  } lookupsEnded;
  // Open price 0 marks the order as missing its entry price. Close price 5 shows later that
  // lookups never write the close price.
  auto order = MakeOrder("9001", "Higher", 0, 0.95);
  order->ClosePrice = 5;
  AddOrder(model, std::move(order));
  // The feed is shared by every test, so counts are taken relative to this baseline.
  const std::size_t sentBefore = DerivConFeed().SentCount();
  // The broker's reply reaches the lookup only once this thread pumps.
  model.ModifyClosePriceAndProfit1("frxEURUSD", 1.2);
  // This price arrives while the first lookup still waits for a reply that needs this thread's
  // pump, so it must not start a second lookup.
  model.ModifyClosePriceAndProfit1("frxEURUSD", 1.3);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return DerivConFeed().SentCount() == sentBefore + 1; }));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  // The lookup has just ended without an entry, and the clock has not moved, so this price falls
  // inside the pause.
  model.ModifyClosePriceAndProfit1("frxEURUSD", 1.25);
  // One unit before the pause runs out still starts nothing.
  sys::SetClockForTests(start + kFollowUpPause.count() - 1);
  model.ModifyClosePriceAndProfit1("frxEURUSD", 1.26);
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_EQ(DerivConFeed().SentCount(), sentBefore + 1);
  // Exactly one full pause after the lookup ended, the next price starts a lookup.
  sys::SetClockForTests(start + kFollowUpPause.count());
  model.ModifyClosePriceAndProfit1("frxEURUSD", 1.27);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return DerivConFeed().SentCount() == sentBefore + 2; }));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  // Follow starts a lookup at once, even though the previous one has only just ended.
  model.Follow("9001");
  ASSERT_TRUE(testsupport::PumpUntil([&] { return DerivConFeed().SentCount() == sentBefore + 3; }));
  for (std::size_t i = sentBefore; i < sentBefore + 3; ++i) {
    const json request = json::parse(DerivConFeed().Sent()[i]);
    EXPECT_EQ(request["proposal_open_contract"], 1);
    // The numeric contract_id comes from the order's string id "9001".
    EXPECT_EQ(request["contract_id"], 9001);
  }
  EXPECT_EQ(model.Get("9001").ClosePrice, 5);
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());

  myclass->BrokerType = "Quotex";
  // Long past any pause, so only the broker type can keep these calls from sending.
  sys::SetClockForTests(start + 10 * kFollowUpPause.count());
  model.ModifyClosePriceAndProfit1("frxEURUSD", 1.4);
  model.Follow("9001");
  testsupport::PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(DerivConFeed().SentCount(), sentBefore + 3);
  EXPECT_EQ(model.Get("9001").ClosePrice, 5);
}

// A contract the broker reports sold, whatever it calls the sale, goes with the broker's object to
// OnSold, which closes the order; the lookup itself fills nothing. Open or without a status, it
// does not.
TEST_F(BinaryBroker, ALookupThatFindsTheContractSoldHandsItToOnSold) {
  const struct {
    json status;
    bool sold;
  } cases[] = {{"sold", true}, {"won", true}, {"lost", true}, {"open", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump());
    // The same profit and sell spot with each status. The whole object must reach OnSold
    // unchanged.
    json contract{{"contract_id", 77}, {"profit", 9.5}, {"sell_spot", 1.2}};
    if (!c.status.is_null()) contract["status"] = c.status;
    DerivConFeed().SetResponder(ContractReply(contract));
    OrdersListViewViewModel model;
    std::vector<std::pair<std::string, json>> sold;
    int updates = 0;
    model.OnSold = [&](const std::string& id, const json& got) { sold.emplace_back(id, got); };
    model.OnUpdate = [&](uint64_t, double, uint64_t) { ++updates; };
    AddOrder(model, MakeOrder("77", "Higher", 0, 0));
    // The lookup task runs off the UI thread for this one order. The checks that follow expect it
    // to have finished.
    testsupport::RunOffUiThread([task = OrdersListViewViewModel::TCppTask(model, "77")] { task(); });
    ASSERT_EQ(sold.size(), c.sold ? 1u : 0u);
    if (c.sold) {
      EXPECT_EQ(sold[0].first, "77");
      EXPECT_EQ(sold[0].second, contract);
    }
    EXPECT_EQ(updates, 0);
    // A sold contract leaves the order's own fields to OnSold, so the lookup leaves the open price
    // at 0.
    EXPECT_EQ(model.Get("77").OpenPrice, 0);
  }
}

TEST_F(BinaryBroker, LookupOfAnOpenContractFillsTheEntryAndReportsIt) {
  DerivConFeed().SetResponder(ContractReply({{"status", "open"},
                                             {"entry_tick_display_value", "1.08123"},
                                             {"date_expiry", 1700000300},
                                             {"payout", 19.5},
                                             {"buy_price", 10}}));
  OrdersListViewViewModel model;
  std::vector<std::tuple<uint64_t, double, uint64_t>> updates;
  model.OnUpdate = [&](uint64_t id, double open, uint64_t end) { updates.emplace_back(id, open, end); };
  auto order = MakeOrder("123", "Higher", 0, 0);
  // The order's EndEpoch is set so the test can show the lookup leaves it alone while reporting
  // the broker's expiry.
  order->EndEpoch = order->StartEpoch = 1700000000;
  AddOrder(model, std::move(order));
  testsupport::RunOffUiThread([task = OrdersListViewViewModel::TCppTask(model, "123")] { task(); });
  ASSERT_EQ(updates.size(), 1u);
  // The id goes out as a number, with the entry tick text "1.08123" parsed and date_expiry as the
  // end.
  EXPECT_EQ(updates[0], std::make_tuple(uint64_t{123}, 1.08123, uint64_t{1700000300}));
  // Read under the guard instead of through Get, because Get does not hand out ExpectedProfit.
  const OrdersListView o = model.WithOrders([](const auto& orders) { return *orders.at(0); });
  EXPECT_EQ(o.OpenPrice, 1.08123);
  // Expected profit is payout minus buy price: 19.5 − 10 = 9.5.
  EXPECT_EQ(o.ExpectedProfit, 9.5);
  EXPECT_EQ(o.CloseTime, text::FormatLocalTime(1700000300, kTimeFormat));
  // Only the CloseTime text follows the expiry; EndEpoch keeps its old value.
  EXPECT_EQ(o.EndEpoch, 1700000000u);
}

TEST_F(BinaryBroker, LookupsThatFindNoOpenEntryChangeNothing) {
  const json open{{"status", "open"},
                  {"entry_tick_display_value", "1.08123"},
                  {"date_expiry", 1700000300},
                  {"payout", 19.5},
                  {"buy_price", 10}};
  // Each case below starts from the fully open contract and changes or removes one key, so exactly
  // one thing is missing.
  auto with = [&](const char* key, json value) {
    json c = open;
    c[key] = std::move(value);
    return c;
  };
  auto without = [&](const char* key) {
    json c = open;
    c.erase(key);
    return c;
  };
  const struct {
    const char* name;
    FakeDerivFeed::Responder responder;
  } cases[] = {
      {"contract sold", ContractReply(with("status", "sold"))},
      {"no status", ContractReply(without("status"))},
      {"no entry tick", ContractReply(without("entry_tick_display_value"))},
      {"entry tick no number", ContractReply(with("entry_tick_display_value", "n/a"))},
      {"payout missing", ContractReply(without("payout"))},
      {"no contract object", ContractReply(nullptr)},
      {"no reply", nullptr},
  };
  // Shortened so the unanswered case ends in 50 ms. TearDown puts the default back.
  DerivCon->ReplyTimeout = std::chrono::milliseconds(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DerivConFeed().SetResponder(c.responder);
    OrdersListViewViewModel model;
    int updates = 0;
    model.OnUpdate = [&](uint64_t, double, uint64_t) { ++updates; };
    AddOrder(model, MakeOrder("123", "Higher", 0, 0));
    testsupport::RunOffUiThread([task = OrdersListViewViewModel::TCppTask(model, "123")] { task(); });
    EXPECT_EQ(updates, 0);
    const OrdersListView o = model.WithOrders([](const auto& orders) { return *orders.at(0); });
    EXPECT_EQ(o.OpenPrice, 0);
    EXPECT_EQ(o.ExpectedProfit, 0);
    // A failed lookup leaves the entry, expected profit and close time as they were, and never
    // calls OnUpdate.
    EXPECT_EQ(o.CloseTime, "");
  }
}
