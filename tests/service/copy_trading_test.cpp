// Copy trading: the copied buy with each amount rule, the signals that are ignored, the refusal
// when copy trading is off, and a copy list bought one signal after another.
#include "service/copy_trading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "service/fake_service.h"
#include "service/service_fixture.h"
#include "service/service_rest_client.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testsupport::Logged;
using namespace std::chrono_literals;

// Judging by the expected texts, the positional fields are a publisher flag, a fixed flag, a fixed
// amount of 5, a percentage and a balance: 2% of 1000 is 20, 2% of 1234.57 is 24.6914, which
// rounds to 24.69, and 1.5% of 10000 is 150. The comparison is on exact text, so key order and
// "5.0" formatting count. With parameters present, parameters.amount and price are set and no
// top-level amount is added.
TEST(CopiedBuy, AppliesTheAmountRule) {
  struct Case {
    const char* name;
    service::CopyAmountRule rule;
    std::string buy;
    std::string expected;
  };
  const service::CopyAmountRule publisher{true, true, 5, 2, 1000};
  const service::CopyAmountRule fixed{false, true, 5, 2, 1000};
  const service::CopyAmountRule percentage{false, false, 5, 2, 1000};
  const Case cases[] = {
      {"publisher amount: only req_id changes and moves to the end", publisher,
       R"({"req_id":1,"buy":1,"price":7,"amount":7})", R"({"buy":1,"price":7,"amount":7,"req_id":99})"},
      {"fixed amount", fixed, R"({"buy":1,"amount":7,"req_id":1,"price":7})",
       R"({"buy":1,"price":5.0,"req_id":99,"amount":5.0})"},
      {"percentage of the balance", percentage, R"({"buy":1,"price":70})",
       R"({"buy":1,"price":20.0,"req_id":99,"amount":20.0})"},
      {"percentage rounded to cents", service::CopyAmountRule{false, false, 5, 2, 1234.57},
       R"({"buy":1,"price":70})", R"({"buy":1,"price":24.69,"req_id":99,"amount":24.69})"},
      {"stake inside parameters", fixed,
       R"({"buy":1,"price":7,"parameters":{"amount":7,"basis":"stake","contract_type":"CALL"},"req_id":1})",
       R"({"buy":1,"price":5.0,"parameters":{"amount":5.0,"basis":"stake","contract_type":"CALL"},"req_id":99})"},
      // The price is the stake bought, above an earlier fixed cap too.
      {"publisher stake above the old cap", publisher,
       R"({"buy":"1","price":100,"req_id":1,"parameters":{"amount":150.0,"basis":"stake"}})",
       R"({"buy":"1","price":150.0,"parameters":{"amount":150.0,"basis":"stake"},"req_id":99})"},
      {"percentage above the old cap", service::CopyAmountRule{false, false, 5, 1.5, 10000},
       R"({"buy":"1","price":100,"req_id":1,"parameters":{"amount":1.0,"basis":"stake"}})",
       R"({"buy":"1","price":150.0,"parameters":{"amount":150.0,"basis":"stake"},"req_id":99})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto copied = service::CopiedBuy(c.buy, 99, c.rule);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, c.expected);
  }
  // Text that does not parse, or parses to something other than an object, gives an empty
  // optional.
  EXPECT_FALSE(service::CopiedBuy("not json", 99, fixed));
  EXPECT_FALSE(service::CopiedBuy("[1,2]", 99, fixed));
}

// Starts as a connected Deriv terminal with a balance of 1000 that follows pub-0 and pub-7. The
// responder answers only buy requests, each with a new contract id.
class CopyTradingTest : public testsupport::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    myclass->BrokerType = std::string("Binary");
    myclass->BrokerConnected = true;
    myclass->CopierCol = std::vector<std::string>{"pub-0", "pub-7"};
    myclass->Balance = 1000;
    deriv_.SetResponder([](const json& request) -> std::optional<std::string> {
      if (!request.contains("buy")) return std::nullopt;
      // Copied buys run on threads of their own: two may ask at the same time.
      static std::atomic<uint64_t> contract{500};
      // The reply echoes the request's req_id so the sender can match it to its buy.
      return json{{"msg_type", "buy"}, {"req_id", request["req_id"]}, {"buy", {{"contract_id", ++contract}}}}
          .dump();
    });
  }
  void TearDown() override {
    myclass->BrokerConnected = false;
    ServiceTest::TearDown();
  }
  // Builds a sendmessagepublisher push whose Buy is a JSON text nested in the signal. Its amount
  // of 3 and req_id of 17 let a test see what the copy changed.
  static std::string Signal(const std::string& signalId, uint64_t orderId) {
    const std::string buy = R"({"buy":1,"price":100,"amount":3,"req_id":17})";
    return ordered_json{{"Type", "sendmessagepublisher"},
                        {"IsSuccess", true},
                        {"signal", {{"SignalId", signalId}, {"OrderId", orderId}, {"Buy", buy}}}}
        .dump();
  }
  // The buys sent to Deriv once count of them arrived (or after a short wait when none is due).
  std::vector<json> Buys(size_t count) {
    // With nothing due, a fixed wait still gives a wrongly sent buy time to appear.
    if (count == 0) {
      testsupport::PumpFor(300ms);
    } else {
      EXPECT_TRUE(testsupport::PumpUntil([&] { return deriv_.SentCount() >= count; }));
    }
    std::vector<json> buys;
    // Returns every buy sent so far, not only the new ones.
    for (const auto& text : deriv_.Sent()) buys.push_back(json::parse(text));
    return buys;
  }
};

TEST_F(CopyTradingTest, FollowedSignalIsBoughtWithEachAmountRule) {
  struct Case {
    bool sourcePublisher, fixedEnabled;
    double expectedAmount;
  };
  // 3 is the publisher's own amount, 5 is the fixed amount, and 20 comes from the percentage rule
  // on a balance of 1000.
  const Case cases[] = {{true, false, 3}, {false, true, 5}, {false, false, 20}};
  myclass->FixedAmount = 5;
  // Order ids start above the signed 32-bit range, and each case takes a fresh one because a
  // publisher order is bought once.
  uint64_t publisherOrderId = 4000000000ull;
  for (const auto& c : cases) {
    myclass->SourcePublisher = c.sourcePublisher;
    myclass->FixedAmountEnabled = c.fixedEnabled;
    const size_t before = deriv_.SentCount();
    ServerCon->OnMessage(Signal("pub-7", ++publisherOrderId));
    auto buys = Buys(before + 1);
    ASSERT_EQ(buys.size(), before + 1);
    const json& buy = buys.back();
    EXPECT_EQ(buy["amount"].get<double>(), c.expectedAmount);
    // The copy carries this terminal's own req_id, not the publisher's 17.
    EXPECT_NE(buy["req_id"].get<uint64_t>(), 17u);
    // Only buy, price, amount and req_id remain.
    EXPECT_EQ(buy.size(), 4u);
  }
  EXPECT_TRUE(Logged("Sarvelion", "New signal received"));
}

// Each reason to ignore a signal must leave no buy and no log entry.
TEST_F(CopyTradingTest, SignalsThisTerminalDoesNotCopyAreIgnoredSilently) {
  struct Case {
    const char* name;
    std::string broker;
    bool publisher;
    std::string signalId;
  };
  const Case cases[] = {
      {"publisher not followed", "Binary", false, "pub-8"},
      {"terminal is a publisher", "Binary", true, "pub-7"},
      {"broker is not Deriv", "Quotex", false, "pub-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    myclass->BrokerType = c.broker;
    myclass->IsPublisher = c.publisher;
    ServerCon->OnMessage(Signal(c.signalId, 1));
    EXPECT_TRUE(Buys(0).empty());
    EXPECT_TRUE(GundraLog->Entries.empty());
  }
}

TEST_F(CopyTradingTest, CopyTradingOffLogsTheRefusalAndBuysNothing) {
  myclass->CopyTradingEnabled = false;
  ServerCon->OnMessage(Signal("pub-7", 1));
  // The refusal is logged under the copy trader with two entries.
  ASSERT_TRUE(testsupport::PumpUntil([] { return Logged("Kelm Copy Trader", "Copy trading not allowed"); }));
  EXPECT_TRUE(Logged("Kelm Copy Trader", "Order opening failed"));
  EXPECT_TRUE(Buys(0).empty());
}

// A signal that comes while the Deriv feed is down is not spent: the copy list of the next
// sign-in still buys it, once.
TEST_F(CopyTradingTest, ASignalWhileDerivIsDownIsBoughtFromTheNextCopyList) {
  myclass->BrokerConnected = false;
  ServerCon->OnMessage(Signal("pub-7", 6100));
  ASSERT_TRUE(testsupport::PumpUntil(
      [] { return Logged("Kelm Copy Trader", "Copy order not sent: Deriv is not connected"); }));
  EXPECT_TRUE(Buys(0).empty());

  myclass->BrokerConnected = true;
  const std::string buy = R"({"buy":1,"price":100,"amount":3,"req_id":17})";
  const std::string list =
      ordered_json{{"Type", "getallcopyorders"},
                   {"IsSuccess", true},
                   {"message1", {{{"SignalId", "pub-7"}, {"OrderId", 6100}, {"Buy", buy}}}}}
          .dump();
  ServerCon->OnMessage(list);
  // The first list buys the signal that could not be sent earlier; the same list again buys
  // nothing more.
  EXPECT_EQ(Buys(1).size(), 1u);
  ServerCon->OnMessage(list);
  EXPECT_EQ(Buys(0).size(), 1u);
}

// Three followed signals plus one from pub-9, which is not followed, all bought with the fixed
// amount of 2.
TEST_F(CopyTradingTest, CopyListBuysEverySignalOneAfterAnother) {
  myclass->SourcePublisher = false;
  myclass->FixedAmountEnabled = true;
  myclass->FixedAmount = 2;
  ordered_json list = ordered_json::array();
  for (int i = 0; i < 3; ++i) {
    list.push_back({{"SignalId", "pub-7"},
                    {"OrderId", 900 + i},
                    {"Buy", ordered_json{{"buy", 1}, {"price", 50}, {"req_id", 1}}.dump()}});
  }
  list.push_back({{"SignalId", "pub-9"}, {"OrderId", 999}, {"Buy", R"({"buy":1})"}});
  ServerCon->OnMessage(
      ordered_json{{"Type", "getallcopyorders"}, {"IsSuccess", true}, {"message1", list}}.dump());
  auto buys = Buys(3);
  // The extra wait gives a fourth buy (pub-9's) time to show up before the count is checked.
  testsupport::PumpFor(200ms);
  buys = Buys(3);
  ASSERT_EQ(buys.size(), 3u);
  std::set<uint64_t> ids;
  for (const auto& b : buys) {
    ids.insert(b["req_id"].get<uint64_t>());
    EXPECT_EQ(b["amount"].get<double>(), 2);
  }
  // Each buy got its own req_id.
  EXPECT_EQ(ids.size(), 3u);
  // Buys taken from a list are not logged as new signals.
  EXPECT_FALSE(Logged("Sarvelion", "New signal received"));

  // A refused list buys nothing.
  ServerCon->OnMessage(
      ordered_json{{"Type", "getallcopyorders"}, {"IsSuccess", false}, {"message1", list}}.dump());
  // A list with IsSuccess false must not add a fourth buy.
  EXPECT_EQ(Buys(0).size(), 3u);
}

// The copy list that every Deriv sign-in asks for repeats signals already copied: each publisher
// order is bought once, whether this run bought it or a list holds its copy.
TEST_F(CopyTradingTest, EachPublisherOrderIsBoughtOnce) {
  // Puts an order with the given source, publisher and publisher order id into a list view model.
  const auto listed = [](OrdersListViewViewModel& list, const std::string& id, int32_t source,
                         const std::string& publisher, const std::string& publisherOrderId) {
    auto order = std::make_unique<OrdersListView>();
    order->OrderId = id;
    order->Source = source;
    order->StrategyId = publisher;
    order->PublisherOrderId = publisherOrderId;
    list.Add(order);
  };
  listed(*OrderViewModelHistory, "h-1", CopiedOrder, "pub-7", "7200");  // from the service's history
  listed(*OrderViewModel, "o-1", CopiedOrder, "pub-7", "7201");
  listed(*OrderViewModel, "o-2", UserOrder, "pub-7", "7202");  // not a copy

  const auto copyList = [](std::vector<std::pair<std::string, uint64_t>> signals) {
    ordered_json list = ordered_json::array();
    for (const auto& [publisher, orderId] : signals)
      list.push_back({{"SignalId", publisher}, {"OrderId", orderId}, {"Buy", R"({"buy":1,"price":5})"}});
    return ordered_json{{"Type", "getallcopyorders"}, {"IsSuccess", true}, {"message1", list}}.dump();
  };
  // What gets bought: pub-7's 7100 and 7101, pub-0's 7100 (the same id under another publisher),
  // and 7202, whose listed order is a user order. 7200 is skipped because it is in the history and
  // 7201 because it is listed as a copy.
  const std::vector<std::pair<std::string, uint64_t>> signals = {
      {"pub-7", 7100}, {"pub-7", 7101}, {"pub-0", 7100}, {"pub-7", 7200}, {"pub-7", 7201}, {"pub-7", 7202}};
  ServerCon->OnMessage(copyList(signals));
  // Waits for the four buys before the repeats are sent.
  Buys(4);
  ServerCon->OnMessage(copyList(signals));
  ServerCon->OnMessage(Signal("pub-7", 7101));
  ServerCon->OnMessage(Signal("pub-7", 7201));
  const auto buys = Buys(0);
  EXPECT_EQ(buys.size(), 4u) << "7100 of pub-7 and of pub-0, 7101 and 7202, each once";
  EXPECT_FALSE(Logged("Sarvelion", "New signal received"));
}

TEST_F(CopyTradingTest, CopyListRequestNamesTheAccountAndBroker) {
  myclass->BrokerAccountId = std::string("CR123");
  // The module sends an unrelated ping before the reply to the copy-list request.
  Module().Reset([](const json& request) -> std::vector<std::string> {
    if (request.value("Type", "") != "getallcopyorders") return {};
    return {R"({"Type":"ping"})", testsupport::Reply("getallcopyorders", true)};
  });
  ServerCon->GetAllCopyOrders();
  const auto sent = Module().SentOfType("getallcopyorders");
  ASSERT_EQ(sent.size(), 1u);
  // The exact text fixes the key order as well as the values.
  EXPECT_EQ(
      sent[0].dump(),
      R"({"AccountId":"CR123","BrokerAccountType":"None","Broker":"Binary","Type":"getallcopyorders"})");
}

// The copier list is the active account's: after a switch from copier A to copier B, A's
// publishers are not followed, not even while B's query fails, and B's are, once.
TEST_F(CopyTradingTest, AfterASwitchOnlyTheNewAccountsPublishersAreFollowed) {
  testsupport::FakeService service;
  ASSERT_TRUE(service.Started());
  HttpClient rest;
  rest.BaseUrl = service.BaseUrl();
  rest.LoggedIn = true;
  // Scripts the GetAcc1 answer, replacing the previous one for that path.
  const auto answer = [&service](int status, const json& publishers) {
    const json reply = {{"isPublisher", false}, {"accountId", ""}, {"copierCol", publishers}};
    service.Script({{"rest", {{"POST api/brelvoint/GetAcc1", {{"status", status}, {"body", reply}}}}}});
  };
  myclass->BrokerAccountId = std::string("CR-A");
  answer(200, {"pub-A"});
  ASSERT_TRUE(rest.GetAcc("CR-A")->Success);
  ServerCon->OnMessage(Signal("pub-A", 8100));
  ASSERT_EQ(Buys(1).size(), 1u);

  myclass->BrokerAccountId = std::string("CR-B");
  answer(500, json::array());
  // The new account's query fails: pub-A, the previous account's publisher, must no longer be
  // bought.
  EXPECT_FALSE(rest.GetAcc("CR-B")->Success);
  ServerCon->OnMessage(Signal("pub-A", 8101));
  EXPECT_EQ(Buys(0).size(), 1u);

  // B's query, once at the switch and again in a later round.
  answer(200, {"pub-B"});
  ASSERT_TRUE(rest.GetAcc("CR-B")->Success);
  ASSERT_TRUE(rest.GetAcc("CR-B")->Success);
  ServerCon->OnMessage(Signal("pub-A", 8102));
  ServerCon->OnMessage(Signal("pub-B", 8200));
  // Waits for a second buy, then re-reads after the fixed wait: only pub-B's 8200 may be added,
  // not pub-A's 8102.
  Buys(2);
  const auto buys = Buys(0);
  ASSERT_EQ(buys.size(), 2u);
  EXPECT_EQ(myclass->CopierCol.Get(), std::vector<std::string>{"pub-B"});
}

}  // namespace
