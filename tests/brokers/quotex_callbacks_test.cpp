// The Quotex message handler fed through a fake module thread: the text table, the binary rules,
// the hex decoding, and messages it must leave without effect.
#include "brokers/quotex_callbacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "brokers/broker_down.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_fixture.h"
#include "brokers/unanswered_buys.h"
#include "concurrency/pool.h"
#include "core/chart_hooks.h"
#include "support/data_home.h"
#include "support/fake_controls.h"
#include "sys/clock.h"
#include "text/number_format.h"
#include "ui/dispatch.h"

using nlohmann::ordered_json;
using testsupport::Attachment;
using testsupport::ClosedOrder;
using testsupport::Hex;
using testsupport::InstrumentList;
using testsupport::InstrumentRow;

namespace {

class QuotexCallbacksTest : public testsupport::QuotexRoadTest {
 protected:
  // Delivers a text frame exactly as given, as the socket module would hand it to
  // OnMessageCallback on its own thread.
  void Text(const std::string& text) { module_.Deliver(text, false); }
  // Wraps the JSON with Attachment, so it arrives as the hex of the type byte 4 followed by the
  // dump. That is the only binary form the handler parses.
  void Binary(const ordered_json& value) { module_.Deliver(Attachment(value), true); }
  // Hands over already hex-encoded text as a binary frame. This lets a test send malformed hex,
  // unterminated JSON or an empty frame.
  void Raw(const std::string& hex) { module_.Deliver(hex, true); }
  // The handler runs on the module's thread, so every assertion after a delivery needs this. It
  // waits until the inbox is empty and no callback is running, pumping the UI thread meanwhile.
  void Drain() { module_.Drain(); }

  // An open order of the broker's as the order reply lists it.
  void ListOpenOrder(const std::string& id, const std::string& code, const std::string& type,
                     double openPrice) {
    // Amount 10 and expected profit 8.5 are fixed. The tick tests expect Profit to read 8.5 once
    // the price moves the order's way, e.g. Up at 190.1 with a tick at 190.2.
    auto order = std::make_unique<OrdersListView>();
    order->OrderId = id;
    order->SymbolValue = code;
    order->Type = type;
    order->Amount = 10;
    order->ExpectedProfit = 8.5;
    order->OpenPrice = openPrice;
    // The handler finds these orders by instrument code on ticks and by order id in replies and
    // closed lists.
    OrderViewModel->Add(order);
  }
};

// Two hex digits are read at positions 0, 3, 6 and so on, in either case, whatever the separator.
// A 00 byte ends the text ("41 42 00 43 " gives "AB"). A non-hex pair or a lone digit empties the
// whole result, even after valid pairs, and multi-byte UTF-8 passes through byte for byte.
TEST(QuotexHexTest, DecodesPairsAtEveryThirdPositionUpToAZeroByte) {
  EXPECT_EQ(HexToString("5b 7b 7d 5d "), "[{}]");
  EXPECT_EQ(HexToString("5B:7B-7D.5D"), "[{}]");
  EXPECT_EQ(HexToString("41 42 00 43 "), "AB");
  EXPECT_EQ(HexToString(""), "");
  EXPECT_EQ(HexToString("4"), "");
  EXPECT_EQ(HexToString("41 4g "), "");
  EXPECT_EQ(HexToString("zz 41 "), "");
  EXPECT_EQ(HexToString(Hex("caf\xc3\xa9")), "caf\xc3\xa9");
}

TEST_F(QuotexCallbacksTest, OpeningPacketIsAnsweredWithTheAuthorizationForTheAccountType) {
  // Only the exact text "40" is answered. "40x" and the "0{...}" handshake send nothing, so the
  // first expected entry comes from this line alone.
  Text("40");
  Text("40x");
  Text("0{\"sid\":\"abc\"}");
  Drain();
  // With "Real" the same packet is answered with isDemo 0; SetUp's "Demo" gave isDemo 1. The
  // session is the one adopted in SetUp.
  myclass->AccountType = "Real";
  Text("40");
  Drain();
  EXPECT_EQ(module_.Sent(),
            (std::vector<std::string>{R"(42["authorization",{"session":"session-1","isDemo":1}])",
                                      R"(42["authorization",{"session":"session-1","isDemo":0}])"}));
}

// The socket is authorized only with the active account's own sign-in.
TEST_F(QuotexCallbacksTest, OpeningPacketOfAnAccountNotSignedInGetsNoAuthorization) {
  // No sign-in was adopted for this account id, so no session exists to authorize with. Nothing is
  // sent, and the refusal is logged instead.
  myclass->BrokerEmail = "second@example.com";
  Text("40");
  Drain();
  EXPECT_TRUE(module_.Sent().empty());
  EXPECT_TRUE(
      Logged("Sarvelion", "Quotex authorization not sent: account id second@example.com is not signed in"));
}

// The site ends the namespace of a socket whose session it refuses: the kept sign-in goes, so the
// next attempt signs in again. An accepted session stays when the socket ends later.
TEST_F(QuotexCallbacksTest, AnAuthorizationTheSiteEndsUnansweredClearsTheKeptSignIn) {
  const std::string refused =
      "Quotex did not accept the session of account id: trader@example.com. The next attempt signs in again";
  // "40", then the authorization reply, then "41" (the namespace closed) is an accepted session.
  // The later close keeps LoggedIn and logs no refusal.
  Text("40");
  Text(R"(42["s_authorization"])");
  Text("41");
  Drain();
  EXPECT_TRUE(clientBroker->LoggedIn);
  EXPECT_FALSE(Logged("Sarvelion", refused));

  // "40" followed by "41" with no authorization reply between counts as a refusal. LoggedIn drops
  // and the kept session token becomes empty, so the next attempt signs in again.
  Text("40");
  Text("41");
  Drain();
  EXPECT_FALSE(clientBroker->LoggedIn);
  EXPECT_EQ(clientBroker->SessionTokenFor("trader@example.com"), "");
  EXPECT_TRUE(Logged("Sarvelion", refused));
}

TEST_F(QuotexCallbacksTest, AuthorizationAsksForTheAccountData) {
  myclass->AccountType = "Real";
  // The expected vector pins the order of the requests that follow authorization: account/change
  // (demo 0 for Real), then tick, balance/list, indicator/list, drawing/list and pending/list.
  Text(R"(42["s_authorization"])");
  Drain();
  EXPECT_TRUE(Logged("Sarvelion", "Quotex connected sucessfully"));
  EXPECT_EQ(module_.Sent(),
            (std::vector<std::string>{R"(42["account/change",{"demo":0,"tournamentId":0}])", R"(42["tick"])",
                                      R"(42["balance/list"])", R"(42["indicator/list"])",
                                      R"(42["drawing/list"])", R"(42["pending/list"])"}));
}

TEST_F(QuotexCallbacksTest, EveryMessageStampsTheLastBrokerMessageTime) {
  // The cases are a text frame, non-hex binary, broken JSON after the type byte, and valid JSON.
  // Each must stamp the time, so stamping cannot depend on parsing succeeding.
  for (const auto& [data, binary] : std::vector<std::pair<std::string, bool>>{
           {"3", false}, {"not hex at all", true}, {Hex("\x04{broken"), true}, {Hex("\x04[1,2]"), true}}) {
    // Cleared first so that a stamp left by an earlier message cannot satisfy the check.
    myclass->LastBrokerMessageTime = 0;
    const auto before = static_cast<int64_t>(sys::UnixMilliseconds());
    module_.Deliver(data, binary);
    Drain();
    EXPECT_GE(myclass->LastBrokerMessageTime.load(), before) << data;
  }
}

TEST_F(QuotexCallbacksTest, BalanceIsReadOnceAnnouncedForTheAccountType) {
  const ordered_json balances = {{"demoBalance", 10000.5}, {"liveBalance", 42.25}};
  // A balance object before any "balance/list" announcement is ignored, so the balance stays 0.
  Binary(balances);
  Drain();
  EXPECT_EQ(balance.load(), 0);
  // After this announcement, demoBalance is read for Demo. Later balance objects are read without
  // a new announcement, so switching to Real below reads liveBalance.
  Text(R"(451-["balance/list",{"_placeholder":true,"num":0}])");
  Binary(balances);
  Drain();
  EXPECT_EQ(balance.load(), 10000.5);
  myclass->AccountType = "Real";
  Binary(balances);
  Drain();
  EXPECT_EQ(balance.load(), 42.25);
  // A non-numeric liveBalance leaves the last balance, 42.25, in place.
  Binary({{"liveBalance", "lots"}});
  Drain();
  EXPECT_EQ(balance.load(), 42.25);
  // Kept to the cent, also for a balance in the millions.
  Binary({{"liveBalance", 1234567.89}});
  Drain();
  // Compared exactly, so 1234567.89 must not pass through any rounding on the way.
  EXPECT_EQ(balance.load(), 1234567.89);
}

TEST_F(QuotexCallbacksTest, TickUpdatesLabelChartsAndOpenOrdersOfItsInstrument) {
  testsupport::FakeLabel label;
  myclass->PriceLabel = &label;
  myclass->CurrentSymbol = "EURUSD";
  myclass->CurrentSymbolValue = "EURUSD";
  // These pointer values only serve as identities: the hooks below replace the chart calls and
  // merely compare them.
  auto* eurusd = reinterpret_cast<ChartEx*>(0x10);
  auto* gbpjpy = reinterpret_cast<ChartEx*>(0x20);
  myclass->Charts = std::vector<ChartEx*>{eurusd, gbpjpy};
  std::vector<std::tuple<ChartEx*, int64_t, double>> ticks;
  // ChartHook is global and QuotexRoadTest does not reset it, so it is restored at the end of this
  // test.
  ChartHook.ChartSymbolValue = [&](ChartEx* chart) { return chart == eurusd ? "EURUSD" : "GBPJPY"; };
  QuotexWindowHooks.ChartOnTick = [&](ChartEx* chart, int64_t time, double price) {
    ticks.emplace_back(chart, time, price);
  };
  ListOpenOrder("up-1", "GBPJPY", "Up", 190.1);

  // A tick is [code, time, price, 0]. Time 1700000000.75 reaches ChartOnTick as 1700000000
  // seconds, and only the chart whose symbol matches the code gets it.
  Binary(ordered_json::array({ordered_json::array({"GBPJPY", 1700000000.75, 190.2, 0})}));
  Drain();
  EXPECT_EQ(label.text, "") << "a tick of another instrument leaves the price label";
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], std::make_tuple(gbpjpy, int64_t{1700000000}, 190.2));
  const OrdersListView order = OrderViewModel->Get("up-1");
  EXPECT_EQ(order.ClosePrice, 190.2);
  EXPECT_EQ(order.Profit, 8.5);

  Binary(ordered_json::array({ordered_json::array({"EURUSD", 1700000001, 1.08125, 0})}));
  Drain();
  // The label shows the symbol, a space and the price, formatted with the user's decimal
  // separator.
  EXPECT_EQ(label.text, "EURUSD " + text::FormatGeneral(1.08125, text::UserDecimalSeparator()));
  EXPECT_EQ(ticks.size(), 2u);

  // A session shown down takes no more prices: nothing of it may look alive.
  myclass->BrokerConnected = false;
  label.text.clear();
  Binary(ordered_json::array({ordered_json::array({"EURUSD", 1700000002, 1.08126, 0})}));
  Binary(ordered_json::array({ordered_json::array({"GBPJPY", 1700000002, 190.3, 0})}));
  Drain();
  EXPECT_EQ(label.text, "");
  EXPECT_EQ(ticks.size(), 2u);
  EXPECT_EQ(OrderViewModel->Get("up-1").ClosePrice, 190.2);
  ChartHook = ChartHooks();
}

// The module's thread reads a price while the session is up and hands it to a busy UI thread;
// the session is shown down before the UI thread gets to it: the price label stays empty.
TEST_F(QuotexCallbacksTest, APriceHandedOverBeforeTheSessionWentDownNeverShowsAfterIt) {
  testsupport::FakeLabel label;
  myclass->PriceLabel = &label;
  myclass->CurrentSymbol = "EURUSD";
  myclass->CurrentSymbolValue = "EURUSD";
  // No Drain here. This thread acts as the UI thread and must not pump until the handler blocks,
  // handing the price over synchronously.
  Binary(ordered_json::array({ordered_json::array({"EURUSD", 1700000001, 1.08125, 0})}));
  // This thread is the UI thread and serves nothing until the price waits for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ui::SynchronousPending() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The test waits up to 20 seconds for that handover before giving up.
  ASSERT_TRUE(ui::SynchronousPending()) << "the price was never handed over";
  // The session goes down while the price waits. Drain then pumps the UI thread, which runs the
  // waiting update; it must see the session down and leave the label empty.
  ShowBrokerDown();
  Drain();
  EXPECT_EQ(label.text, "");
  EXPECT_FALSE(myclass->BrokerConnected);
}

TEST_F(QuotexCallbacksTest, InstrumentListRebuildsTheSymbolsAndReloadsChartsOnlyFirstAfterOpen) {
  auto* chart = reinterpret_cast<ChartEx*>(0x10);
  myclass->Charts = std::vector<ChartEx*>{chart};
  std::atomic<int> loads{0};
  std::atomic<int> panels{0};
  QuotexWindowHooks.ChartLoad = [&](ChartEx*) { ++loads; };
  QuotexWindowHooks.SendOrderGridInitilize = [&] { ++panels; };
  // Each row gives code, name, decimals, open flag, durations (element 12) and payouts (18, 19).
  // The list is padded to 26 rows so its length marks it as an instrument list.
  auto rows =
      InstrumentList({InstrumentRow("AUDCAD_otc", "AUD/CAD (OTC)", 5, true),
                      InstrumentRow("BTC", "BTC/USD/T", 0, false), InstrumentRow("JPY", "JP/Y", 2, true)});
  // Durations take the first member of each inner array: [[30],[90,"x"]] gives {30, 90}.
  rows[2][12] = ordered_json::array({ordered_json::array({30}), ordered_json::array({90, "x"})});

  // Opening arms getchart, so only the first instrument list after it reloads the charts.
  OnOpenCallback();
  Binary(rows);
  // The same list twice rebuilds the symbols, still 26 rather than 52, and initializes the order
  // grid twice, but loads the chart once.
  Binary(rows);
  Drain();

  const auto symbols = SymbolCollection->ToList();
  ASSERT_EQ(symbols.size(), 26u);
  EXPECT_EQ(symbols[0].Symbol, "AUDCAD_otc");
  // Only the first slash is dropped: "AUD/CAD (OTC)" becomes "AUDCAD (OTC)" and "BTC/USD/T"
  // becomes "BTCUSD/T".
  EXPECT_EQ(symbols[0].Name, "AUDCAD (OTC)");
  EXPECT_TRUE(symbols[0].ExchangeIsOpen);
  // Pip follows the decimals: 5 gives 0.00001 and 2 gives 0.01, while 0 gives 0.1, as checked
  // below.
  EXPECT_DOUBLE_EQ(symbols[0].Pip, 0.00001);
  EXPECT_EQ(symbols[0].Durations, (std::vector<int32_t>{60, 120, 180, 300}));
  // PayoutShort comes from element 18 (85) and PayoutLong from element 19 (80).
  EXPECT_EQ(symbols[0].PayoutShort, 85);
  EXPECT_EQ(symbols[0].PayoutLong, 80);
  EXPECT_FALSE(symbols[0].AllowForwardStarting);
  EXPECT_EQ(symbols[1].Name, "BTCUSD/T");
  EXPECT_FALSE(symbols[1].ExchangeIsOpen);
  EXPECT_DOUBLE_EQ(symbols[1].Pip, 0.1);
  EXPECT_EQ(symbols[2].Durations, (std::vector<int32_t>{30, 90}));
  EXPECT_DOUBLE_EQ(symbols[2].Pip, 0.01);
  EXPECT_EQ(panels, 2);
  // The chart load is posted, so the test pumps until it runs. It then pumps 100 ms more to show
  // no second load follows, and that getchart was consumed.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return loads == 1; }, std::chrono::seconds(2)));
  testsupport::PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(getchart);
}

TEST_F(QuotexCallbacksTest, UnreadableInstrumentIsSkippedAndTheRestOfTheListTaken) {
  for (auto [index, value] : std::vector<std::pair<int, ordered_json>>{
           {1, nullptr}, {4, "five"}, {4, 1e300}, {12, 60}, {18, ordered_json::array()}}) {
    SCOPED_TRACE(index);
    auto rows =
        InstrumentList({InstrumentRow("GOOD", "GO/OD", 5, true), InstrumentRow("NEW", "NEW/X", 5, true)});
    rows[1][index] = value;
    // Row 3 is cut to two elements, so it is skipped as well. That makes 26 − 2 = 24 symbols, and
    // "GO/OD" still yields "GOOD".
    rows[3] = ordered_json::array({1, "SHORT"});
    Binary(rows);
    Drain();
    const auto symbols = SymbolCollection->ToList();
    ASSERT_EQ(symbols.size(), 24u);
    EXPECT_EQ(symbols[0].Name, "GOOD");
    for (const auto& symbol : symbols) EXPECT_NE(symbol.Symbol, "NEW");
  }
}

TEST_F(QuotexCallbacksTest, LongArrayWithoutAnyInstrumentLeavesTheListAsItWas) {
  const auto before = SymbolCollection->ToList();
  ordered_json numbers = ordered_json::array();
  // Thirty numbers reach the length of an instrument list but hold no row arrays. The existing
  // list is kept rather than cleared.
  for (int i = 0; i < 30; ++i) numbers.push_back(i);
  Binary(numbers);
  Drain();
  const auto after = SymbolCollection->ToList();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].Symbol, "EURUSD");
}

TEST_F(QuotexCallbacksTest, ClosedOrderListMovesOpenOrdersToHistoryAndMarksTheSessionReady) {
  // Set down first so the test can show that the closed list is what marks the session up again.
  myclass->BrokerConnected = false;
  ListOpenOrder("won-1", "EURUSD", "Up", 1.1);
  ListOpenOrder("still-open", "EURUSD", "Up", 1.1);
  auto list = ordered_json::array({ClosedOrder("won-1", 1.1, 1.2, 8.5, 1700000060),
                                   ClosedOrder("elsewhere-1", 1.3, 1.2, -10, 1700000120),
                                   ordered_json{{"id", "no-close-price"}}});
  // Before its "orders/closed" text, a list is no closed-order list.
  Binary(list);
  Drain();
  EXPECT_TRUE(ClosedOrderModel->ToList().empty());
  EXPECT_FALSE(myclass->BrokerConnected);

  // This text arms the handler for the attachment that follows. Handling the list consumes the
  // arming, so orderclose is false afterwards.
  Text(R"(451-["orders/closed",{"_placeholder":true,"num":0}])");
  Binary(list);
  Drain();

  EXPECT_TRUE(myclass->QuotexReadyEvent.IsSet());
  EXPECT_TRUE(myclass->BrokerConnected);
  EXPECT_FALSE(orderclose);
  const auto closed = ClosedOrderModel->ToList();
  ASSERT_EQ(closed.size(), 2u);
  // Entries keep the list's order, and a closed order that was never open here still enters the
  // closed model.
  EXPECT_EQ(closed[1].OrderId, "elsewhere-1");
  EXPECT_EQ(closed[1].Profit, -10);
  EXPECT_EQ(closed[1].EndEpoch, 1700000120u);
  // The open order matching a closed id moves to history with its close price, profit, end epoch
  // and a close-time text. The other open order stays open.
  EXPECT_FALSE(OrderViewModel->Get("won-1").Found);
  EXPECT_TRUE(OrderViewModel->Get("still-open").Found);
  const OrdersListView history = OrderViewModelHistory->Get("won-1");
  ASSERT_TRUE(history.Found);
  EXPECT_EQ(history.ClosePrice, 1.2);
  EXPECT_EQ(history.Profit, 8.5);
  EXPECT_EQ(history.EndEpoch, 1700000060u);
  EXPECT_FALSE(history.CloseTime.empty());
  EXPECT_EQ(history.Type, "Up");
  // The closed report is queued off the socket thread and goes from the pool.
  EXPECT_TRUE(testsupport::PumpUntil(
      [] { return testsupport::FakeServiceModule::Received("addhistoryorder").size() == 1; }));
  // The service's order synchronisation follows on the pool.
  EXPECT_TRUE(
      testsupport::PumpUntil([] { return !testsupport::FakeServiceModule::Received("getopenorder").empty(); },
                             std::chrono::seconds(3)));
  EXPECT_FALSE(testsupport::FakeServiceModule::Received("gethistoryorder").empty());
}

TEST_F(QuotexCallbacksTest, ArmedMessageIsNeverAlsoAnInstrumentList) {
  const auto before = SymbolCollection->ToList();
  ordered_json list = ordered_json::array();
  // Thirty closed orders reach the instrument list's length. Once armed, the message must be taken
  // as closed orders only.
  for (int i = 0; i < 30; ++i) list.push_back(ClosedOrder("c-" + std::to_string(i), 1, 2, 1, 1700000000 + i));
  Text(R"(451-["orders/closed",{"_placeholder":true,"num":0}])");
  Binary(list);
  // Re-armed, a real instrument list is consumed as a closed list too. It yields no closed orders
  // and leaves the symbols unchanged.
  Text(R"(451-["orders/closed",{"_placeholder":true,"num":0}])");
  Binary(InstrumentList({InstrumentRow("NEW", "NEW/X", 5, true)}));
  Drain();
  EXPECT_EQ(ClosedOrderModel->ToList().size(), 30u);
  const auto after = SymbolCollection->ToList();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].Symbol, "EURUSD");
}

TEST_F(QuotexCallbacksTest, WalkOfClosedOrdersEndsAtAMalformedOrderAndTheSessionIsStillReady) {
  auto bad = ClosedOrder("bad-1", 1, 2, 1, 1700000000);
  bad["profit"] = "much";
  // The bare text "orders/closed", without the "451-" prefix, also arms the handler.
  Text("orders/closed");
  // A profit given as text stops the walk: "good-1" is kept, while "bad-1" and the later "after-1"
  // are dropped. The session is still marked ready.
  Binary(ordered_json::array(
      {ClosedOrder("good-1", 1, 2, 1, 1700000000), bad, ClosedOrder("after-1", 1, 2, 1, 1)}));
  Drain();
  const auto closed = ClosedOrderModel->ToList();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].OrderId, "good-1");
  EXPECT_TRUE(myclass->BrokerConnected);
  EXPECT_TRUE(myclass->QuotexReadyEvent.IsSet());
}

TEST_F(QuotexCallbacksTest, UndecodableMessagesChangeNothingAndKeepTheArming) {
  myclass->BrokerConnected = false;
  ListOpenOrder("open-1", "EURUSD", "Up", 1.1);
  // Arms the closed list. None of the undecodable frames below consumes the arming, so orderclose
  // is still true afterwards.
  Text("orders/closed");
  Raw("5b 5d zz ");
  Raw(Hex("[1, 2"));
  Raw(Hex("no json here"));
  Raw("");
  Drain();
  EXPECT_TRUE(orderclose);
  EXPECT_FALSE(myclass->BrokerConnected);
  EXPECT_TRUE(ClosedOrderModel->ToList().empty());

  // Members of other types: a tick with a text price, an order reply with a text amount.
  OnOpenCallback();
  auto result = std::make_shared<Result>();
  myclass->PendingRequests.Insert(557, result);
  auto reply = testsupport::OrderReply(557, "typed-1", "EURUSD", 0, 1.1, 1700000000);
  // An amount given as text makes the reply unreadable. The order is not listed and the waiting
  // request 557 stays incomplete.
  reply["amount"] = "ten";
  Binary(reply);
  Binary(ordered_json::array({ordered_json::array({"EURUSD", 1700000000, "1.2x", 0})}));
  Drain();
  // ListOpenOrder never sets a close price, so 0 shows that the tick with the text price "1.2x"
  // was dropped.
  EXPECT_EQ(OrderViewModel->Get("open-1").ClosePrice, 0);
  EXPECT_FALSE(OrderViewModel->Get("typed-1").Found);
  EXPECT_FALSE(result->Completed.IsSet());
  EXPECT_FALSE(myclass->BrokerConnected);
}

TEST_F(QuotexCallbacksTest, TextBeforeTheFirstBracketIsSkipped) {
  ListOpenOrder("open-1", "EURUSD", "Down", 1.1);
  // Everything before the first '[' is skipped. The Down order opened at 1.1 then gets the tick at
  // 1.05 and shows 8.5 profit.
  Raw(Hex("\x04garbage:[[\"EURUSD\",1700000000,1.05,0]]"));
  Drain();
  EXPECT_EQ(OrderViewModel->Get("open-1").ClosePrice, 1.05);
  EXPECT_EQ(OrderViewModel->Get("open-1").Profit, 8.5);
}

TEST_F(QuotexCallbacksTest, SecondReplyForAListedOrderCompletesWithoutReportingAgain) {
  ListOpenOrder("dup-1", "EURUSD", "Up", 1.1);
  auto result = std::make_shared<Result>();
  result->LogSource = "Sarvelion";
  // The reply's requestId 555 finds this waiting result and completes it with success.
  myclass->PendingRequests.Insert(555, result);
  Binary(testsupport::OrderReply(555, "dup-1", "EURUSD", 0, 1.1, 1700000000));
  Drain();
  EXPECT_TRUE(result->Completed.IsSet());
  EXPECT_TRUE(result->Success);
  // The order "dup-1" was already listed, so the reply adds no second row and sends the service
  // neither an add nor an update.
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 1);
  EXPECT_TRUE(testsupport::FakeServiceModule::Received("addopenorder").empty());
  EXPECT_TRUE(testsupport::FakeServiceModule::Received("updateopenorder").empty());
}

TEST_F(QuotexCallbacksTest, PublishersOrderIsListedButNotReported) {
  myclass->IsPublisher = true;
  auto result = std::make_shared<Result>();
  myclass->PendingRequests.Insert(556, result);
  // For a publisher, code "EURUSD_otc" takes its symbol collection name "EURUSD (OTC)" and command
  // 1 becomes "Down". One updateopenorder is sent instead of addopenorder.
  Binary(testsupport::OrderReply(556, "pub-1", "EURUSD_otc", 1, 1.2, 1700000000));
  Drain();
  EXPECT_TRUE(result->Success);
  const OrdersListView order = OrderViewModel->Get("pub-1");
  EXPECT_EQ(order.Symbol, "EURUSD (OTC)");
  EXPECT_EQ(order.Type, "Down");
  EXPECT_TRUE(testsupport::FakeServiceModule::Received("addopenorder").empty());
  EXPECT_EQ(testsupport::FakeServiceModule::Received("updateopenorder").size(), 1u);
}

TEST_F(QuotexCallbacksTest, HistoryReplyForAKeyNobodyWaitsForIsDropped) {
  auto result = std::make_shared<Result>();
  // History waiters are keyed by asset plus period, so "EURUSD" with 60 gives "EURUSD60". The
  // reply for period 300 finds no waiter and is dropped.
  myclass->PendingHistory.Insert("EURUSD60", result);
  Binary({{"asset", "EURUSD"}, {"period", 300}, {"candles", ordered_json::array()}});
  Drain();
  EXPECT_FALSE(result->Completed.IsSet());
  Binary({{"asset", "EURUSD"}, {"period", 60}, {"candles", ordered_json::array()}});
  Drain();
  EXPECT_TRUE(result->Completed.IsSet());
  // The payload is the reply dumped again, with members in the order they were given.
  EXPECT_EQ(result->Payload, R"({"asset":"EURUSD","period":60,"candles":[]})");
}

TEST_F(QuotexCallbacksTest, SocketCloseOrErrorMarksTheSessionDownAndOpenRearms) {
  testsupport::FakeLabel status;
  testsupport::FakeLabel price;
  myclass->ConnectionLabel = &status;
  myclass->PriceLabel = &price;
  // Both callbacks mark the session down, set the status label to "Disconnected" and clear the
  // price label.
  for (auto callback : {&OnCloseCallback, &OnErrorCallback}) {
    myclass->BrokerConnected = true;
    status.text = "Connected";
    price.text = "EURUSD 1.08125";
    callback("gone");
    EXPECT_FALSE(myclass->BrokerConnected);
    EXPECT_EQ(status.text, "Disconnected");
    EXPECT_EQ(price.text, "");
  }
  // A late close of an old Quotex socket leaves the Deriv feed that replaced it up.
  myclass->BrokerType = "Binary";
  // When BrokerType is no longer "Quotex", a late close or error changes neither the connection
  // flag nor the status label.
  for (auto callback : {&OnCloseCallback, &OnErrorCallback}) {
    myclass->BrokerConnected = true;
    status.text = "Connected";
    callback("gone");
    EXPECT_TRUE(myclass->BrokerConnected);
    EXPECT_EQ(status.text, "Connected");
  }
  // Cleared because the labels are locals that die with this test; SetUp resets PriceLabel but not
  // ConnectionLabel.
  myclass->ConnectionLabel = nullptr;
  myclass->PriceLabel = nullptr;
  myclass->BrokerType = "Quotex";
  orderclose = true;
  getchart = false;
  // Opening clears the closed-list arming and arms the next instrument list to reload the charts.
  OnOpenCallback();
  EXPECT_FALSE(orderclose);
  EXPECT_TRUE(getchart);
}

// A Quotex Demo and Real account share the id: each order's record carries its account's type, and
// a closed-order list, which names the orders of its session's type only, decides only those. A
// record written before records carried the type takes it from its order's "isDemo".
class QuotexRecordsTest : public QuotexCallbacksTest {
 protected:
  // Each test gets a fresh data home, so records of unanswered orders from earlier tests cannot
  // show up.
  void SetUp() override {
    QuotexCallbacksTest::SetUp();
    home_.emplace("sarvelion-quotex-records");
    ASSERT_TRUE(home_->Ready()) << home_->Error();
  }
  void TearDown() override {
    // Pool tasks may still write records, so they are awaited before the data home is removed.
    concurrency::WaitForTasks(std::chrono::seconds(5));
    home_.reset();
    QuotexCallbacksTest::TearDown();
  }

  // An order placed long ago (it closed a day ago) on the account of that type, and never answered.
  static UnansweredBuy LongClosed(uint64_t requestId, const std::string& accountType) {
    // BrokerAccountType stays "None", the type the service is told, while AccountType carries the
    // real type. The request text's isDemo matches that type: 1 for Demo, 0 for Real.
    Result request;
    request.BrokerAccountId = "qx-1";
    request.BrokerAccountType = "None";
    request.AccountType = accountType;
    request.LogSource = "Sarvelion";
    const int64_t expiry = sys::UnixSeconds() - 86400;
    request.Request = R"(42["orders/open",{"asset":"EURUSD","amount":10,"time":)" + std::to_string(expiry) +
                      R"(,"action":"call","isDemo":)" + (accountType == "Real" ? "0" : "1") +
                      R"(,"requestId":)" + std::to_string(requestId) +
                      R"(,"optionType":1,"tournamentId":0}])";
    UnansweredBuy buy = unanswered::Of("Quotex", requestId, request);
    // The order went out 60 seconds before an expiry a day ago, in milliseconds: SentAt = (now −
    // 86400 − 60) × 1000.
    buy.SentAt = (expiry - 60) * 1000;
    return buy;
  }
  // The closed-order list of a session of that type, naming no order.
  void EmptyClosedListOf(const std::string& accountType) {
    // A new session of that type replaces session_. The empty list that follows then belongs to
    // that type's session, not to SetUp's Demo session.
    myclass->AccountType = accountType;
    session_ = BrokerSession::Begin("Quotex", "qx-1", accountType);
    Text(R"(451-["orders/closed",{"_placeholder":true,"num":0}])");
    Binary(ordered_json::array());
    Drain();
  }
  static std::vector<uint64_t> RecordedOf(const std::string& accountType) {
    std::vector<uint64_t> ids;
    for (const UnansweredBuy& buy : unanswered::Recorded("Quotex", "qx-1", accountType))
      ids.push_back(buy.RequestId);
    return ids;
  }

  std::optional<testsupport::PreparedDataHome> home_;
};

TEST_F(QuotexRecordsTest, AClosedOrderListDecidesOnlyTheRecordsOfItsSessionsAccountType) {
  ASSERT_TRUE(unanswered::Record(LongClosed(1001, "Demo")));
  ASSERT_TRUE(unanswered::Record(LongClosed(1002, "Real")));
  // Written by an earlier terminal: the type the service is told where the account's type is now.
  UnansweredBuy earlier = LongClosed(1003, "Real");
  // With type "None" and a context lacking BrokerAccountType, the record is filed under Real, from
  // its request's isDemo 0. Its context reports the service type "None".
  earlier.AccountType = "None";
  earlier.ContextText = R"({"LogSource":"Sarvelion","Source":0})";
  ASSERT_TRUE(unanswered::Record(earlier));
  EXPECT_EQ(RecordedOf("Demo"), std::vector<uint64_t>{1001});
  EXPECT_EQ(RecordedOf("Real"), (std::vector<uint64_t>{1002, 1003}));
  EXPECT_EQ(unanswered::Recorded("Quotex", "qx-1", "Real")[1].Context()->BrokerAccountType, "None");

  // An empty Demo list forgets Demo record 1001 and logs it, while both Real records remain.
  EmptyClosedListOf("Demo");
  EXPECT_TRUE(RecordedOf("Demo").empty());
  EXPECT_TRUE(
      Logged("Sarvelion", "No order was placed by SendOrder request 1001: Quotex lists no order of it"));
  EXPECT_EQ(RecordedOf("Real"), (std::vector<uint64_t>{1002, 1003})) << "a Demo list forgot Real orders";

  // The empty Real list then forgets 1002 and 1003, logging 1002 as never placed.
  EmptyClosedListOf("Real");
  EXPECT_TRUE(RecordedOf("Real").empty());
  EXPECT_TRUE(
      Logged("Sarvelion", "No order was placed by SendOrder request 1002: Quotex lists no order of it"));
}

// An order placed on the Real account records "Real", whatever the service is told.
TEST_F(QuotexRecordsTest, AnOrderRecordsItsAccountsType) {
  myclass->AccountType = "Real";
  // SendOrder blocks until the order is answered, so it runs on another thread. This thread pumps
  // the UI until the result is ready.
  auto order = std::async(std::launch::async, [] {
    return QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", UserOrder, 0, 1, "", 0,
                                "Sarvelion");
  });
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return order.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const auto result = order.get();
  // The fake module never replies, so the order ends unanswered and gets recorded.
  ASSERT_TRUE(result->Unanswered) << result->Error;
  const auto recorded = unanswered::Recorded("Quotex", "qx-1", "Real");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].AccountType, "Real");
  EXPECT_EQ(recorded[0].Context()->BrokerAccountType, "None");
  EXPECT_TRUE(unanswered::Recorded("Quotex", "qx-1", "Demo").empty());
  // The record is dropped so no trace of this order is left for the teardown's pool tasks.
  unanswered::Forget("Quotex", recorded[0].RequestId);
}

}  // namespace
