// Deriv order replies: a buy reply becomes an open order that is reported once (as a copy
// signal on a publisher's terminal), a refused buy makes none, and a "sell" transaction moves a
// settled order to the history once.
#include "brokers/deriv_order_replies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "brokers/deriv_feed_fixture.h"
#include "brokers/fake_deriv_feed.h"
#include "brokers/pending_requests.h"
#include "brokers/unanswered_buys.h"
#include "concurrency/pool.h"
#include "core/local_database.h"
#include "service/order_sync.h"
#include "service/outbox.h"
#include "service/server_callbacks.h"
#include "service/service_waits.h"
#include "support/time_zone.h"
#include "sys/settings.h"
#include "terminal/stored_rows.h"

using nlohmann::json;
using testsupport::DerivFeedTest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const char kBuyRequest[] =
    R"({"buy":"1","price":10,"parameters":{"amount":10,"basis":"stake","contract_type":"CALLE",)"
    R"("currency":"USD","duration":5,"duration_unit":"t","symbol":"frxEURUSD"},"req_id":321})";

json BuyReply(uint64_t reqId, uint64_t contractId, const std::string& symbol, const std::string& contractType,
              json buyPrice = 10, json payout = 19.5) {
  return {{"buy",
           {{"balance_after", 9990},
            {"buy_price", buyPrice},
            {"contract_id", contractId},
            {"longcode", "Win payout if EUR/USD rises."},
            {"payout", payout},
            {"purchase_time", 1700000000},
            {"shortcode", "CALLE_FRXEURUSD"},
            {"start_time", 1700000000},
            {"transaction_id", 9001}}},
          {"echo_req",
           {{"buy", "1"},
            {"parameters", {{"amount", 10}, {"contract_type", contractType}, {"symbol", symbol}}},
            {"price", 10},
            {"req_id", reqId}}},
          {"msg_type", "buy"},
          {"req_id", reqId}};
}

json Sell(uint64_t contractId, double balance) {
  return {{"msg_type", "transaction"},
          {"transaction",
           {{"action", "sell"},
            {"amount", 19.5},
            {"balance", balance},
            {"contract_id", contractId},
            {"id", "tx"}}}};
}

json ContractReply(const json& request, const std::string& status) {
  return {{"echo_req", request},
          {"msg_type", "proposal_open_contract"},
          {"proposal_open_contract",
           {{"buy_price", 10},
            {"contract_id", request.at("contract_id")},
            {"date_expiry", 1700000060},
            {"entry_tick_display_value", "1.08123"},
            {"payout", 19.5},
            {"profit", 9.5},
            {"sell_spot", 1.0813},
            {"status", status}}},
          {"req_id", request.at("req_id")}};
}

}  // namespace

class DerivOrderRepliesTest : public DerivFeedTest {
 protected:
  void SetUp() override {
    DerivFeedTest::SetUp();
    ListSymbol("frxEURUSD", "EURUSD");
  }
  // A send-order request as DerivBroker::SendOrderCopy registers it.
  std::shared_ptr<Result> CopiedBuy(uint64_t reqId) {
    auto request = Pending(reqId);
    request->Source = CopiedOrder;
    request->Step = 1;
    request->StrategyId = "sig-3";
    request->PublisherOrderId = 555;
    request->LogSource = "Sarvelion";
    request->Request = kBuyRequest;
    return request;
  }
  testsupport::ScopedTimeZone utc_{"UTC"};
};

TEST_F(DerivOrderRepliesTest, BuyReplyBecomesAnOpenOrderWithTheRequestsContext) {
  auto request = CopiedBuy(321);
  Dispatch(BuyReply(321, 123, "frxEURUSD", "CALLE"));

  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_TRUE(request->Success);
  EXPECT_EQ(request->Message, "Order opened successfully");
  EXPECT_EQ(request->OrderNumber, 123u);
  ASSERT_EQ(OrderViewModel->GetOrderCount(), 1);
  const OrdersListView order = OrderViewModel->GetOrder(0);
  EXPECT_EQ(order.OrderId, "123");
  EXPECT_EQ(order.Symbol, "EURUSD");
  EXPECT_EQ(order.SymbolValue, "frxEURUSD");
  EXPECT_EQ(order.Type, "Higher");
  EXPECT_DOUBLE_EQ(order.Amount, 10);
  EXPECT_DOUBLE_EQ(OrderViewModel->WithOrders([](const auto& orders) { return orders[0]->ExpectedProfit; }),
                   9.5);
  EXPECT_EQ(order.StartEpoch, 1700000000u);
  EXPECT_EQ(order.EndEpoch, 1700000000u);
  EXPECT_EQ(order.StartTime, "14-11-2023 22:13:20");
  EXPECT_EQ(order.BrokerAccountId, "CR900001");
  EXPECT_EQ(order.BrokerAcountType, "Demo");
  EXPECT_EQ(order.Source, CopiedOrder);
  EXPECT_EQ(order.Step, 1);
  EXPECT_EQ(order.StrategyId, "sig-3");
  EXPECT_EQ(order.PublisherOrderId, "555");
  EXPECT_DOUBLE_EQ(order.InitialBalance, 10000);
  EXPECT_TRUE(testsupport::Logged("Sarvelion", "Order opened successfully Id: 123"));

  // On a terminal that publishes nothing: one open-order report, no signal.
  EXPECT_TRUE(testsupport::Logged("fin", "user"));
  // Queued: it goes from the pool, not from this thread.
  ASSERT_TRUE(PumpUntil([this] { return Module().SentOfType("addopenorder").size() == 1; }));
  const auto report = json::parse(Module().SentOfType("addopenorder")[0]["message"].get<std::string>());
  EXPECT_EQ(report["OrderId"], "123");
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(Module().SentOfType("sendmessagepublisher").empty());
}

TEST_F(DerivOrderRepliesTest, DirectionFollowsTheRequestedContractType) {
  const struct {
    const char* contractType;
    const char* direction;
  } cases[] = {{"CALL", "Higher"}, {"CALLE", "Higher"}, {"PUT", "Lower"}, {"PUTE", "Lower"}};
  uint64_t contract = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contractType);
    auto request = CopiedBuy(400);
    Dispatch(BuyReply(400, ++contract, "frxEURUSD", c.contractType));
    EXPECT_EQ(OrderViewModel->Get(std::to_string(contract)).Type, c.direction);
  }
}

TEST_F(DerivOrderRepliesTest, PublishersTerminalSendsExactlyOneSignal) {
  myclass->IsPublisher = true;
  auto request = CopiedBuy(321);
  request->Identifier = -1;
  Dispatch(BuyReply(321, 123, "frxEURUSD", "CALLE", "10", 19.5));
  ASSERT_TRUE(request->Success);
  ASSERT_TRUE(PumpUntil([&] { return !Module().SentOfType("sendmessagepublisher").empty(); }));
  PumpFor(std::chrono::milliseconds(100));
  const auto signals = Module().SentOfType("sendmessagepublisher");
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_TRUE(Module().SentOfType("addopenorder").empty());
  EXPECT_TRUE(testsupport::Logged("fin", "pub"));

  const std::string expected =
      R"({"SignalId":"pub-7","OrderListView":{"OrderId":123,"BrokerAccountId":"CR900001",)"
      R"("Identifier":18446744073709551615,"StrategyId":"sig-3","PublisherOrderId":555,"CustomOrderId":"",)"
      R"("Source":2,"Step":1,"StrategyName":"","Amount":10.0,"ExpectedProfit":9.5,"Barrier":"",)"
      R"("StartEpoch":1700000000,"StartTime":"14-11-2023 22:13:20","EndEpoch":1700000000,"Symbol":"EURUSD",)"
      R"("SymbolValue":"frxEURUSD","Type":"Higher","BrokerAcountType":"Demo","InitialBalance":10000},)"
      R"("DO":"14-11-2023 22:13:20","Buy":)" +
      json(kBuyRequest).dump() + "}";
  EXPECT_EQ(signals[0]["message"].get<std::string>(), expected);
}

TEST_F(DerivOrderRepliesTest, UnlistedSymbolGivesAnEmptyDisplayNameInOrderAndSignal) {
  myclass->IsPublisher = true;
  auto request = CopiedBuy(322);
  Dispatch(BuyReply(322, 124, "R_75", "PUT"));
  EXPECT_EQ(OrderViewModel->Get("124").Symbol, "");
  ASSERT_TRUE(PumpUntil([&] { return !Module().SentOfType("sendmessagepublisher").empty(); }));
  const auto signal =
      json::parse(Module().SentOfType("sendmessagepublisher")[0]["message"].get<std::string>());
  EXPECT_EQ(signal["OrderListView"]["Symbol"], "");
  EXPECT_EQ(signal["OrderListView"]["SymbolValue"], "R_75");
  EXPECT_EQ(signal["OrderListView"]["Type"], "Lower");
}

TEST_F(DerivOrderRepliesTest, ASecondBuyReplyForAListedContractReportsNothing) {
  Dispatch(BuyReply(323, 125, "frxEURUSD", "CALL"));  // no request waits: ignored
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  auto first = CopiedBuy(324);
  Dispatch(BuyReply(324, 125, "frxEURUSD", "CALL"));
  auto second = CopiedBuy(325);
  Dispatch(BuyReply(325, 125, "frxEURUSD", "PUT", 20));
  EXPECT_TRUE(second->Success);
  EXPECT_EQ(second->Message, "Order opened successfully");
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 1);
  EXPECT_EQ(OrderViewModel->Get("125").Type, "Higher");  // the listed order stays as it was
  ASSERT_TRUE(PumpUntil([this] { return !Module().SentOfType("addopenorder").empty(); }));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(Module().SentOfType("addopenorder").size(), 1u);
}

// A buy whose wait ended before Deriv answered is not failed: the broker may have bought it, and
// the answer, when it comes, is taken (listed and reported once), whoever waits for it.
TEST_F(DerivOrderRepliesTest, ABuyAnsweredAfterItsWaitEndedIsListedAndReportedOnce) {
  const auto timeout = DerivCon->ReplyTimeout.load();
  DerivCon->ReplyTimeout = std::chrono::milliseconds(50);
  const auto sent = testsupport::RunOffUiThread(
      [] { return DerivCon->SendOrder(kBuyRequest, 321, UserOrder, 0, 1, "", 0, "Sarvelion"); });
  DerivCon->ReplyTimeout = timeout;
  EXPECT_FALSE(sent->Success);
  EXPECT_TRUE(sent->Unanswered);
  EXPECT_EQ(sent->Error, "SendOrder request not answered yet: the order is taken when Deriv answers");
  EXPECT_FALSE(testsupport::Logged("Sarvelion", "SendOrder request timed out"));

  Dispatch(BuyReply(321, 127, "frxEURUSD", "CALLE"));
  ASSERT_EQ(OrderViewModel->GetOrderCount(), 1);
  EXPECT_EQ(OrderViewModel->Get("127").BrokerAccountId, "CR900001");
  // Answered: nothing waits for it any more, and a second answer finds no request.
  ASSERT_TRUE(PumpUntil([] { return !myclass->PendingRequests.Contains(321); }));
  Dispatch(BuyReply(321, 128, "frxEURUSD", "CALLE"));
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 1);
  ASSERT_TRUE(PumpUntil([this] { return Module().SentOfType("addopenorder").size() == 1; }));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(Module().SentOfType("addopenorder").size(), 1u);
}

// A buy answered after its wait ended is followed like any other: its contract is asked for at
// once (its entry tick is long past), one lookup at a time however many prices come while it
// waits, and the service hears of its figures once. On a publisher's terminal it reaches no copier:
// the copies would open late; the service gets its open report instead.
TEST_F(DerivOrderRepliesTest, ALateAnsweredOrderIsFollowedOnceAndSentToNoCopier) {
  myclass->IsPublisher = true;
  OrderViewModel->OnUpdate = UpdateOpenOrder1;
  struct Restore {
    ~Restore() { OrderViewModel->OnUpdate = nullptr; }
  } restore;
  SetBrokerResponder([](const json& request) -> std::vector<std::string> {
    if (!request.contains("proposal_open_contract")) return {};
    return {ContractReply(request, "open").dump()};
  });
  auto late = CopiedBuy(341);
  late->Unanswered = true;
  Dispatch(BuyReply(341, 141, "frxEURUSD", "CALL"));
  // The lookup's answer waits on this thread until it pumps: the prices below come first.
  const auto asked = [this] { return BrokerRequests("proposal_open_contract").size(); };
  for (int i = 0; i < 500 && asked() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(asked(), 1u) << "not asked for before a price came";
  const json price = {{"msg_type", "ohlc"},
                      {"ohlc",
                       {{"close", "1.08200"},
                        {"open", "1.08100"},
                        {"high", "1.08210"},
                        {"low", "1.08090"},
                        {"epoch", 1700000042},
                        {"granularity", 60},
                        {"open_time", 1700000040},
                        {"symbol", "frxEURUSD"}}}};
  for (int i = 0; i < 20; ++i) Dispatch(price);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(asked(), 1u);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->Get("141").OpenPrice != 0; }));
  for (int i = 0; i < 5; ++i) Dispatch(price);
  ASSERT_TRUE(PumpUntil([this] { return !Module().SentOfType("updateopenorder").empty(); }));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(asked(), 1u);
  EXPECT_EQ(Module().SentOfType("updateopenorder").size(), 1u);
  EXPECT_EQ(Module().SentOfType("addopenorder").size(), 1u);
  EXPECT_TRUE(Module().SentOfType("sendmessagepublisher").empty());
  EXPECT_TRUE(testsupport::Logged("Sarvelion",
                                  "Order 141 was not answered within its wait: it is not sent to copiers"));
}

// A closed connection cannot answer: it ends the requests waiting on it at once, and its buys as
// not answered, whether their wait still ran or they waited on for a late answer; each keeps its
// record for the lookup of the next session. The exit ends them the same way.
TEST_F(DerivOrderRepliesTest, AClosedConnectionEndsItsRequestsAndItsBuysWhoseRecordsStayForTheLookup) {
  const auto timeout = DerivCon->ReplyTimeout.load();
  // The first buy's wait ends before the close: a record waits on for its late answer.
  DerivCon->ReplyTimeout = std::chrono::milliseconds(50);
  const auto early = testsupport::RunOffUiThread(
      [] { return DerivCon->SendOrder(kBuyRequest, 320, UserOrder, 0, 1, "", 0, "Sarvelion"); });
  ASSERT_TRUE(early->Unanswered);
  DerivCon->ReplyTimeout = std::chrono::seconds(60);
  auto symbols = std::async(std::launch::async, [] { return DerivCon->ActiveSymbols(); });
  auto buy = std::async(std::launch::async, [] {
    return DerivCon->SendOrder(kBuyRequest, 321, UserOrder, 0, 1, "", 0, "Sarvelion");
  });
  // Ends the waits before the futures are waited for, whatever failed.
  struct Restore {
    std::chrono::milliseconds timeout;
    ~Restore() {
      EndPendingBrokerRequests();
      DerivCon->ReplyTimeout = timeout;
      unanswered::Forget("Binary", 320);
      unanswered::Forget("Binary", 321);
    }
  } restore{timeout};
  const auto ready = [](const auto& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // The buy is out (one that its close ended before it went out was placed nowhere); a lookup of the
  // early buy on its connection may be asking too.
  ASSERT_TRUE(PumpUntil(
      [this] { return myclass->PendingRequests.Size() >= 3 && BrokerRequests("buy").size() == 2; }));

  session_->End();
  ASSERT_TRUE(PumpUntil([&] { return ready(symbols) && ready(buy); }));
  EXPECT_EQ(symbols.get()->Error, kRequestEndedAtClose);
  const auto ended = buy.get();
  EXPECT_FALSE(ended->Success);
  EXPECT_TRUE(ended->Unanswered);
  EXPECT_EQ(ended->Error, kRequestEndedAtClose);
  EXPECT_EQ(myclass->PendingRequests.Size(), 0u) << "a record still waits for a late answer";
  const auto recorded = unanswered::Recorded("Binary", "CR900001", myclass->AccountType.Get());
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].RequestId, 320u);
  EXPECT_EQ(recorded[1].RequestId, 321u);
  // An answer that comes after the close takes nothing: the lookup decides.
  Dispatch(BuyReply(321, 129, "frxEURUSD", "CALLE"));
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
}

// A buy is never held back by its record: it goes out while another user holds the main database
// connection (a chart's candle cache, the outbox), and its record is written all the same. A record
// that cannot be written is logged, and the buy goes.
TEST_F(DerivOrderRepliesTest, ABuyIsNeverHeldBackByItsRecord) {
  const auto timeout = DerivCon->ReplyTimeout.load();
  DerivCon->ReplyTimeout = std::chrono::seconds(60);
  const std::string home = sys::Setting("SARVELION_DATA_HOME");
  struct Restore {
    std::chrono::milliseconds timeout;
    std::string home;
    ~Restore() {
      EndPendingBrokerRequests();
      DerivCon->ReplyTimeout = timeout;
      setenv("SARVELION_DATA_HOME", home.c_str(), 1);
      sys::ReloadSettings();
      unanswered::Forget("Binary", 321);
    }
  } restore{timeout, home};
  const auto buying = [](uint64_t id) {
    return std::async(std::launch::async, [id] {
      return DerivCon->SendOrder(kBuyRequest, id, UserOrder, 0, 1, "", 0, "Sarvelion");
    });
  };
  {
    // Held by this thread, as a chart storing its candles holds it.
    std::unique_lock held(MainDatabaseLock());
    auto buy = buying(321);
    ASSERT_TRUE(PumpUntil([this] { return BrokerRequests("buy").size() == 1; }, std::chrono::seconds(10)))
        << "the buy waited for the database";
    const auto recorded = unanswered::Recorded("Binary", "CR900001", myclass->AccountType.Get());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].RequestId, 321u);
    EndPendingBrokerRequests();
    EXPECT_TRUE(buy.get()->Unanswered);
  }

  // A data folder without data.db: nothing can be written there.
  const std::string empty = home + "/empty";
  setenv("SARVELION_DATA_HOME", empty.c_str(), 1);
  sys::ReloadSettings();
  auto buy = buying(322);
  ASSERT_TRUE(PumpUntil([this] { return BrokerRequests("buy").size() == 2; }, std::chrono::seconds(10)));
  EXPECT_TRUE(PumpUntil([] {
    for (const auto& entry : GundraLog->Entries)
      if (entry->Message.rfind("SendOrder request 322 not recorded: ", 0) == 0) return true;
    return false;
  }));
  EndPendingBrokerRequests();
  EXPECT_TRUE(buy.get()->Unanswered);
  EXPECT_FALSE(std::filesystem::exists(empty + "/Sarvelion/Data/data.db")) << "a blank data.db was made";
}

// The order of a buy answered after a switch of account belongs to the account it was bought on:
// it is not the new account's order in Orders, and its report names its own account.
TEST_F(DerivOrderRepliesTest, ABuyAnsweredAfterASwitchKeepsTheAccountItWasBoughtOn) {
  // Both accounts are the logged-in user's: the report of the account no longer active goes too.
  for (const char* account : {"CR900001", "CR900002"})
    testsupport::StoreAccount({account, "Binary"}, myclass->UserId.Get());
  auto request = CopiedBuy(331);
  request->BrokerAccountId = "CR900001";
  request->BrokerAccountType = "Demo";
  myclass->BrokerAccountId = std::string("CR900002");
  myclass->BrokerAccountType = std::string("Real");
  Dispatch(BuyReply(331, 131, "frxEURUSD", "CALL"));
  EXPECT_TRUE(request->Success);
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0) << "listed as the new account's order";
  ASSERT_TRUE(PumpUntil([this] { return Module().SentOfType("addopenorder").size() == 1; }));
  const auto report = json::parse(Module().SentOfType("addopenorder")[0]["message"].get<std::string>());
  EXPECT_EQ(report["OrderId"], "131");
  EXPECT_EQ(report["BrokerAccountId"], "CR900001");
  EXPECT_EQ(report["BrokerAcountType"], "Demo");
}

TEST_F(DerivOrderRepliesTest, RefusedBuyMakesNoOrderAndLogsUnderTheRequestsSource) {
  auto request = CopiedBuy(326);
  request->LogSource = "Kelm Copy Trader";
  Dispatch(
      {{"echo_req", json::parse(kBuyRequest)},
       {"error", {{"code", "InsufficientBalance"}, {"message", "Your account balance is insufficient."}}},
       {"msg_type", "buy"},
       {"req_id", 326}});
  ASSERT_TRUE(request->Completed.IsSet());
  EXPECT_FALSE(request->Success);
  EXPECT_EQ(request->Error, "Your account balance is insufficient.");
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  const auto& entries = GundraLog->Entries;
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[entries.size() - 2]->Source, "Kelm Copy Trader");
  EXPECT_EQ(entries[entries.size() - 2]->Message, "Order opening failed");
  EXPECT_EQ(entries.back()->Message, "Your account balance is insufficient.");
  EXPECT_TRUE(Module().Sent().empty());
}

TEST_F(DerivOrderRepliesTest, SellOfASettledContractMovesTheOrderToTheHistoryOnce) {
  SetBrokerResponder([](const json& request) -> std::vector<std::string> {
    if (!request.contains("proposal_open_contract")) return {};
    return {ContractReply(request, "won").dump()};
  });
  auto request = CopiedBuy(327);
  Dispatch(BuyReply(327, 126, "frxEURUSD", "CALL"));
  const int repaints = orderGrid.repaints;

  Dispatch(Sell(126, 10009.5));
  Dispatch(Sell(126, 10009.5));
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 10009.5);
  EXPECT_GT(orderGrid.repaints, repaints);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 0; }));
  PumpFor(std::chrono::milliseconds(150));

  EXPECT_EQ(BrokerRequests("proposal_open_contract").size(), 1u);
  ASSERT_EQ(OrderViewModelHistory->GetOrderCount(), 1);
  const OrdersListView closed = OrderViewModelHistory->GetOrder(0);
  EXPECT_EQ(closed.OrderId, "126");
  EXPECT_DOUBLE_EQ(closed.OpenPrice, 1.08123);
  EXPECT_EQ(closed.EndEpoch, 1700000060u);
  EXPECT_EQ(closed.CloseTime, "14-11-2023 22:14:20");
  EXPECT_DOUBLE_EQ(closed.ClosePrice, 1.0813);
  EXPECT_DOUBLE_EQ(closed.Profit, 9.5);
  // The closed report goes behind the open report's answer, on the outbox road.
  ASSERT_TRUE(PumpUntil([this] { return !Module().SentOfType("addhistoryorder").empty(); }));
  PumpFor(std::chrono::milliseconds(150));
  const auto reports = Module().SentOfType("addhistoryorder");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0]["message"].get<std::string>().find("\"126\""), std::string::npos);
}

// An order the service listed after a restart (its list names no start) and that closes by its
// sale is reported closed with the contract's own start, not with none.
TEST_F(DerivOrderRepliesTest, AListedOrderClosedByItsSaleIsReportedWithItsStart) {
  SetBrokerResponder([](const json& request) -> std::vector<std::string> {
    if (!request.contains("proposal_open_contract")) return {};
    json reply = ContractReply(request, "won");
    reply["proposal_open_contract"]["date_start"] = 1700000003;
    reply["proposal_open_contract"]["purchase_time"] = 1700000003;
    return {reply.dump()};
  });
  ServerCon->OnMessage(
      json{{"Type", "getopenorder"},
           {"IsSuccess", true},
           {"Message", R"([{"OrderId":"129","BrokerAccountId":"CR900001","Amount":10,"Type":"Higher"}])"}}
          .dump());
  ASSERT_TRUE(OrderViewModel->Get("129").Found);
  EXPECT_EQ(OrderViewModel->Get("129").StartEpoch, 0u);

  Dispatch(Sell(129, 10009.5));
  ASSERT_TRUE(PumpUntil([this] { return !Module().SentOfType("addhistoryorder").empty(); }));
  const auto report = json::parse(Module().SentOfType("addhistoryorder")[0]["message"].get<std::string>());
  EXPECT_EQ(report["OrderId"], "129");
  EXPECT_EQ(report["StartEpoch"], 1700000003u);
  EXPECT_EQ(OrderViewModelHistory->Get("129").StartEpoch, 1700000003u);
}

// A bought order's record goes only in the transaction that keeps its open report in the outbox:
// while the disk refuses the report (held in memory), the buy stays recorded, so that a kill then
// leaves it to the next lookup; once the report is kept the record is gone. So for a buy answered
// within its wait and for one answered late.
TEST_F(DerivOrderRepliesTest, ABoughtOrdersRecordGoesOnlyWithItsKeptReport) {
  ServerCon->LoggedIn = false;
  outbox::SetFullDiskForTests(true);
  const auto timeout = DerivCon->ReplyTimeout.load();
  struct Restore {
    std::chrono::milliseconds timeout;
    ~Restore() {
      outbox::SetFullDiskForTests(false);
      DerivCon->ReplyTimeout = timeout;
      DerivCon->LiveLookupAfter = kLiveLookupAfter;
    }
  } restore{timeout};
  // The lookup the late buy starts runs at once: the broker never tells it its clock, so it decides
  // nothing and ends, and the background tasks this test waits for never include its 15-s wait.
  DerivCon->LiveLookupAfter = std::chrono::milliseconds(0);
  const auto recorded = [](uint64_t id) {
    for (const UnansweredBuy& buy : unanswered::Recorded("Binary", "CR900001", myclass->AccountType.Get()))
      if (buy.RequestId == id) return true;
    return false;
  };
  const auto kept = [](const std::string& orderId) {
    MainDatabaseSession session;
    return outbox::HoldsReport(session.Connection(), orderId, "Binary", "CR900001");
  };

  // Answered within its wait.
  SetBrokerResponder([](const json& request) -> std::vector<std::string> {
    if (!request.contains("buy")) return {};
    return {BuyReply(request.at("req_id").get<uint64_t>(), 161, "frxEURUSD", "CALLE").dump()};
  });
  const auto buyText = [](uint64_t id) {
    json text = json::parse(kBuyRequest);
    text["req_id"] = id;
    return text.dump();
  };
  const auto answered = testsupport::RunOffUiThread(
      [&] { return DerivCon->SendOrder(buyText(361), 361, UserOrder, 0, 1, "", 0, "Sarvelion"); });
  ASSERT_TRUE(answered->Success);
  ASSERT_TRUE(PumpUntil([] { return ServerCon->HeldReportCount() == 1 && ServerCon->ReportRoadIdle(); }));
  EXPECT_TRUE(recorded(361)) << "the buy was forgotten while its report was only in memory";

  // Answered after its wait.
  SetBrokerResponder(nullptr);
  DerivCon->ReplyTimeout = std::chrono::milliseconds(50);
  const auto late = testsupport::RunOffUiThread(
      [&] { return DerivCon->SendOrder(buyText(362), 362, UserOrder, 0, 1, "", 0, "Sarvelion"); });
  ASSERT_TRUE(late->Unanswered);
  Dispatch(BuyReply(362, 162, "frxEURUSD", "CALLE"));
  ASSERT_TRUE(PumpUntil([] { return ServerCon->HeldReportCount() == 2 && ServerCon->ReportRoadIdle(); }));
  ASSERT_TRUE(PumpUntil([] { return !myclass->PendingRequests.Contains(362); }));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_TRUE(recorded(362)) << "the late buy was forgotten while its report was only in memory";
  EXPECT_FALSE(kept("161"));

  // The disk takes them now: each report is kept and its buy forgotten with it.
  outbox::SetFullDiskForTests(false);
  testsupport::RunOffUiThread([] {
    ServerCon->UploadLocalOpenOrder();
    return true;
  });
  EXPECT_EQ(ServerCon->HeldReportCount(), 0u);
  EXPECT_TRUE(kept("161"));
  EXPECT_TRUE(kept("162"));
  EXPECT_FALSE(recorded(361));
  EXPECT_FALSE(recorded(362));
}

TEST_F(DerivOrderRepliesTest, SettledContractLackingAFigureStillMovesWithTheFiguresItHas) {
  const struct {
    const char* missing;
    uint64_t contract;
    double closePrice, profit;
    uint64_t endEpoch;
  } cases[] = {
      {"sell_spot", 141, 0, 9.5, 1700000060},
      {"profit", 142, 1.0813, 0, 1700000060},
      {"date_expiry", 143, 1.0813, 9.5, 1700000000},  // the buy's start time stays
  };
  uint64_t reqId = 340;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    SetBrokerResponder([missing = std::string(c.missing)](const json& request) -> std::vector<std::string> {
      if (!request.contains("proposal_open_contract")) return {};
      json reply = ContractReply(request, "lost");
      reply["proposal_open_contract"].erase(missing);
      return {reply.dump()};
    });
    auto request = CopiedBuy(++reqId);
    Dispatch(BuyReply(reqId, c.contract, "frxEURUSD", "CALL"));
    Dispatch(Sell(c.contract, 10000));
    const std::string id = std::to_string(c.contract);
    ASSERT_TRUE(PumpUntil([&] { return !OrderViewModel->Get(id).Found; }));
    const OrdersListView closed = OrderViewModelHistory->Get(id);
    ASSERT_TRUE(closed.Found);
    EXPECT_DOUBLE_EQ(closed.OpenPrice, 1.08123);
    EXPECT_DOUBLE_EQ(closed.ClosePrice, c.closePrice);
    EXPECT_DOUBLE_EQ(closed.Profit, c.profit);
    EXPECT_EQ(closed.EndEpoch, c.endEpoch);
  }
  // Each closed report goes once its open report was answered.
  ASSERT_TRUE(PumpUntil([this] { return Module().SentOfType("addhistoryorder").size() == 3; }));
  // The one that lacked "sell_spot" is reported with its profit.
  for (const auto& report : Module().SentOfType("addhistoryorder")) {
    const auto reported = json::parse(report["message"].get<std::string>());
    if (reported["OrderId"] == "141") {
      EXPECT_EQ(reported["Profit"], 9.5);
    }
  }
}

// A lookup that fails, goes unanswered or still says "open" is tried again; History takes the
// order only with its closing figures, and the service gets one closed report with them.
TEST_F(DerivOrderRepliesTest, ContractLookupIsTriedAgainUntilTheBrokerSaysSettled) {
  enum class First { Unanswered, Refused, StillOpen };
  const struct {
    const char* name;
    First first;
    uint64_t contract;
  } cases[] = {{"unanswered", First::Unanswered, 151},
               {"refused", First::Refused, 152},
               {"open", First::StillOpen, 153}};
  uint64_t reqId = 360;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lookups = std::make_shared<std::atomic<int>>(0);
    SetBrokerResponder([c, lookups](const json& request) -> std::vector<std::string> {
      if (!request.contains("proposal_open_contract")) return {};
      if (++*lookups > 1) return {ContractReply(request, "won").dump()};
      switch (c.first) {
        case First::Unanswered:
          return {};
        case First::Refused:
          return {json{{"echo_req", request},
                       {"error", {{"code", "RateLimit"}, {"message", "You have reached the rate limit."}}},
                       {"msg_type", "proposal_open_contract"},
                       {"req_id", request.at("req_id")}}
                      .dump()};
        case First::StillOpen:
          return {ContractReply(request, "open").dump()};
      }
      return {};
    });
    auto request = CopiedBuy(++reqId);
    Dispatch(BuyReply(reqId, c.contract, "frxEURUSD", "CALL"));
    Dispatch(Sell(c.contract, 10009.5));
    const std::string id = std::to_string(c.contract);
    // Until the broker said settled, the order is open and History does not hold it.
    ASSERT_TRUE(PumpUntil([&] { return lookups->load() >= 1; }));
    EXPECT_FALSE(OrderViewModelHistory->Get(id).Found);
    ASSERT_TRUE(PumpUntil([&] { return !OrderViewModel->Get(id).Found; }, std::chrono::seconds(5)));
    EXPECT_EQ(lookups->load(), 2);
    const OrdersListView closed = OrderViewModelHistory->Get(id);
    ASSERT_TRUE(closed.Found);
    EXPECT_DOUBLE_EQ(closed.ClosePrice, 1.0813);
    EXPECT_DOUBLE_EQ(closed.Profit, 9.5);
    ASSERT_TRUE(PumpUntil([&] {
      for (const auto& report : Module().SentOfType("addhistoryorder"))
        if (json::parse(report["message"].get<std::string>())["OrderId"] == id) return true;
      return false;
    }));
  }
  PumpFor(std::chrono::milliseconds(200));
  const auto reports = Module().SentOfType("addhistoryorder");
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& report : reports) {
    const auto record = json::parse(report["message"].get<std::string>());
    EXPECT_EQ(record["ClosePrice"], 1.0813);
    EXPECT_EQ(record["Profit"], 9.5);
  }
}

// Once its tries are spent the order stays open, out of History, so that the reconciliation of
// the next open-order list moves and reports it.
TEST_F(DerivOrderRepliesTest, AContractTheBrokerKeepsCallingOpenIsLeftToTheReconciliation) {
  std::atomic<bool> settled{false};
  SetBrokerResponder([&settled](const json& request) -> std::vector<std::string> {
    if (!request.contains("proposal_open_contract")) return {};
    return {ContractReply(request, settled ? "won" : "open").dump()};
  });
  auto request = CopiedBuy(329);
  Dispatch(BuyReply(329, 127, "frxEURUSD", "CALL"));
  Dispatch(Sell(127, 10000));
  ASSERT_TRUE(PumpUntil(
      [&] { return BrokerRequests("proposal_open_contract").size() == service::kClosedLookupAttempts; },
      std::chrono::seconds(5)));
  PumpFor(std::chrono::milliseconds(400));
  EXPECT_EQ(BrokerRequests("proposal_open_contract").size(),
            static_cast<size_t>(service::kClosedLookupAttempts));
  EXPECT_TRUE(OrderViewModel->Get("127").Found);
  EXPECT_FALSE(OrderViewModelHistory->Get("127").Found);
  EXPECT_TRUE(Module().SentOfType("addhistoryorder").empty());

  settled = true;
  // The reconciliation waits for the broker's reply, which this thread dispatches.
  concurrency::RunTask([] { service::ReconcileOpenOrder("127", 0); });
  ASSERT_TRUE(PumpUntil([this] { return Module().SentOfType("addhistoryorder").size() == 1; }));
  EXPECT_FALSE(OrderViewModel->Get("127").Found);
  EXPECT_DOUBLE_EQ(OrderViewModelHistory->Get("127").Profit, 9.5);
}

// The contract was sold before its buy's answer came: the sale is kept, and the answer that lists
// the order closes it with the broker's figures, reported once.
TEST_F(DerivOrderRepliesTest, ASaleToldBeforeItsOrderIsListedClosesTheOrderOnceItIs) {
  SetBrokerResponder([](const json& request) -> std::vector<std::string> {
    if (!request.contains("proposal_open_contract")) return {};
    return {ContractReply(request, "lost").dump()};
  });
  Dispatch(Sell(131, 9990));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(BrokerRequests("proposal_open_contract").empty());

  auto request = Pending(331);
  Dispatch(BuyReply(331, 131, "frxEURUSD", "CALL"));
  ASSERT_TRUE(PumpUntil([] { return OrderViewModelHistory->Get("131").Found; }));
  EXPECT_FALSE(OrderViewModel->Get("131").Found);
  EXPECT_DOUBLE_EQ(OrderViewModelHistory->Get("131").Profit, 9.5);
  ASSERT_TRUE(PumpUntil([this] { return !Module().SentOfType("addhistoryorder").empty(); }));
  PumpFor(std::chrono::milliseconds(150));
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);
  EXPECT_EQ(BrokerRequests("proposal_open_contract").size(), 1u);
}

TEST_F(DerivOrderRepliesTest, SellOfAnUnlistedContractChangesOnlyTheBalance) {
  Dispatch(Sell(999, 42.5));
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 42.5);
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(BrokerRequests("proposal_open_contract").empty());
  EXPECT_EQ(OrderViewModelHistory->GetOrderCount(), 0);

  // A transaction without a contract (the stream's first message) changes nothing.
  Dispatch({{"msg_type", "transaction"}, {"transaction", {{"id", "tx"}, {"balance", 1}}}});
  EXPECT_DOUBLE_EQ(myclass->Balance.load(), 42.5);
}
