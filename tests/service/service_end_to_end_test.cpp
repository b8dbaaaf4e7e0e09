// The service link end to end: the built service module carries ServerCon's socket to the fake
// service over TLS; login, reports, order lists, copied signals and the outbox across an outage.
#include <gtest/gtest.h>

#include "modules/socket_module.h"
#include "service/fake_service.h"
#include "service/server_callbacks.h"
#include "service/service_fixture.h"
#include "service/service_messages.h"
#include "sys/module.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testsupport::FakeService;
using testsupport::Logged;
using namespace std::chrono_literals;

class ServiceEndToEndTest : public testsupport::ServiceTest {
 protected:
  static void SetUpTestSuite() {
    service_ = new FakeService();
    // Loaded once for the program and never unloaded, so no session thread outlives its code.
    module_ = new sys::Module();
    if (!module_->Load(SARVELION_SERVER_MODULE)) return;
    auto ini = module_->Symbol<IniFunc>("Ini");
    if (ini) {
      ini(service_->SocketUrl().c_str(), "", &OnOpenServerCallback, &OnMessageServerCallback,
          &OnErrorServerCallback, &OnCloseServerCallback);
    }
  }
  static void TearDownTestSuite() {
    // The session ends while this thread still serves the close callback's log line; at exit
    // nobody would, and the module's last Stop would wait for that callback for ever.
    if (auto close = module_->Symbol<CloseFunc>("Close")) testsupport::RunOffUiThread([close] { close(); });
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ServiceTest::SetUp();
    // Real sockets: a wait of 1 s instead of 10 s leaves room on a busy machine.
    service::SetWaitDivisorForTests(10);
    ASSERT_TRUE(service_->Started());
    ASSERT_TRUE(module_->IsLoaded()) << module_->Error();
    service_->Reset();
    ServerCon->ConnectFunction = module_->Symbol<ConnectFunc>("Connect");
    ServerCon->CloseFunction = module_->Symbol<CloseFunc>("Close");
    ServerCon->SendFunction = module_->Symbol<SendMessageFunc>("SendMessage");
    ServerCon->Connected = false;
    // The Deriv feed the copied buys go out on counts as up.
    myclass->BrokerConnected = true;
    Connect();
    ASSERT_TRUE(ServerCon->Connected);
    // Logged in, as the supervisor leaves it; the test starts with nothing received.
    ASSERT_TRUE(ServerCon->Authorize());
    ASSERT_TRUE(testsupport::FinishBackgroundTasks());
    service_->Reset();
  }

  void TearDown() override {
    myclass->BrokerConnected = false;
    ServiceTest::TearDown();
  }

  // As the supervisor does, off the UI thread: the module ends the previous session by joining
  // its thread, which may be handing a log line to the UI thread.
  static void Connect() {
    testsupport::RunOffUiThread([] { ServerCon->Connect(""); });
  }

  static OrdersListView Order(const std::string& id) { return testsupport::SampleOrder(id); }

  static FakeService* service_;
  static sys::Module* module_;
};
FakeService* ServiceEndToEndTest::service_ = nullptr;
sys::Module* ServiceEndToEndTest::module_ = nullptr;

TEST_F(ServiceEndToEndTest, LoginAcceptedAndRefused) {
  EXPECT_TRUE(ServerCon->Authorize());
  EXPECT_TRUE(ServerCon->Authorized);
  // The broker session counts as up: the login's order lists follow it.
  std::vector<std::string> logins;
  for (const auto& text : service_->SocketTexts())
    if (text.find(R"("type":"authorize")") != std::string::npos) logins.push_back(text);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0], R"({"Username":"trader@example.com","Password":"pa'ss","type":"authorize"})");

  ServerCon->Authorized = false;
  service_->Script({{"ws", {{"authorize", {{{"Type", "authorize"}, {"IsSuccess", false}}}}}}});
  EXPECT_FALSE(ServerCon->Authorize());
  EXPECT_FALSE(ServerCon->Authorized);
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion invalid login"));
}

TEST_F(ServiceEndToEndTest, ReportsArriveAsTheServiceReadsThem) {
  OrdersListView order = Order("a1b2-c3");
  EXPECT_TRUE(ServerCon->AddOpenOrder(&order, "", true, true));
  EXPECT_TRUE(ServerCon->AddHistoryOrder(&order));
  ServerCon->UpdateOpenOrder("a1b2-c3", 1.0812, 1700000060);
  ASSERT_TRUE(service_->WaitForSocketMessages("updateopenorder", 1));

  const auto opened = service_->SocketMessages("addopenorder");
  ASSERT_EQ(opened.size(), 1u);
  const auto record = ordered_json::parse(opened[0]["message"].get<std::string>());
  EXPECT_EQ(record, service::OpenOrderRecord(order));
  EXPECT_EQ(record.begin().key(), "OrderId");
  EXPECT_EQ((--record.end()).key(), "InitialBalance");
  const auto closed = service_->SocketMessages("addhistoryorder");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(ordered_json::parse(closed[0]["message"].get<std::string>()), service::ClosedOrderRecord(order));
  const auto update = service_->SocketMessages("updateopenorder")[0];
  EXPECT_EQ(update["Id"], "a1b2-c3");
  EXPECT_EQ(update["OpenPrice"], 1.0812);
  EXPECT_EQ(update["EndTime"], 1700000060);
  EXPECT_EQ(OutboxRows(), 0);
}

TEST_F(ServiceEndToEndTest, OpenAndHistoryListsAreMergedAndReconciled) {
  auto closedQuotex = std::make_unique<OrdersListView>();
  closedQuotex->OrderId = "q2";
  closedQuotex->ClosePrice = 1.3;
  closedQuotex->Profit = -2;
  ClosedOrderModel->Add(std::move(closedQuotex));
  const std::string open = R"([{"OrderId":"q1","Symbol":"EUR/USD","Amount":2},{"OrderId":"q2","Amount":2}])";
  const std::string history = R"([{"OrderId":"h1","Profit":1.5}])";
  service_->Script(
      {{"ws",
        {{"getopenorder", {{{"Type", "getopenorder"}, {"IsSuccess", true}, {"Message", open}}}},
         {"gethistoryorder", {{{"Type", "gethistoryorder"}, {"IsSuccess", true}, {"Message", history}}}}}}});

  ServerCon->GetHistoryOrder();
  ServerCon->GetOpenOrder();
  ASSERT_TRUE(service_->WaitForSocketMessages("addhistoryorder", 1));
  EXPECT_TRUE(OrderViewModel->Get("q1").Found);
  EXPECT_FALSE(OrderViewModel->Get("q2").Found);
  EXPECT_EQ(OrderViewModelHistory->Get("q2").ClosePrice, 1.3);
  EXPECT_EQ(OrderViewModelHistory->Get("h1").Profit, 1.5);
  const auto reported = service_->SocketMessages("addhistoryorder");
  EXPECT_EQ(ordered_json::parse(reported[0]["message"].get<std::string>())["OrderId"], "q2");
  EXPECT_EQ(service_->SocketMessages("gethistoryorder")[0]["AccountId"], "acc-1");
}

TEST_F(ServiceEndToEndTest, RelayedSignalsAreCopiedByTheAmountRules) {
  myclass->BrokerType = std::string("Binary");
  myclass->CopierCol = std::vector<std::string>{"pub-7"};
  myclass->Balance = 250;
  myclass->FixedAmount = 4;
  // Each signal a publisher order of its own: a publisher order is copied once.
  uint64_t publisherOrderId = 812;
  const auto signal = [&publisherOrderId](const std::string& signalId) {
    return ordered_json{
        {"Type", "sendmessagepublisher"},
        {"IsSuccess", true},
        {"signal",
         {{"SignalId", signalId},
          {"OrderId", ++publisherOrderId},
          {"Buy", R"({"buy":1,"price":50,"parameters":{"amount":3,"basis":"stake"},"req_id":9})"}}}};
  };
  struct Case {
    const char* name;
    bool sourcePublisher, fixed;
    std::string broker;
    bool publisher;
    std::string signalId;
    std::optional<double> amount;  // nothing: ignored
  };
  const Case cases[] = {
      {"publisher amount", true, true, "Binary", false, "pub-7", 3},
      {"fixed amount", false, true, "Binary", false, "pub-7", 4},
      {"percentage of the balance", false, false, "Binary", false, "pub-7", 5},
      {"publisher not followed", false, true, "Binary", false, "pub-8", std::nullopt},
      {"terminal is a publisher", false, true, "Binary", true, "pub-7", std::nullopt},
      {"broker is not Deriv", false, true, "Quotex", false, "pub-7", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    myclass->SourcePublisher = c.sourcePublisher;
    myclass->FixedAmountEnabled = c.fixed;
    myclass->BrokerType = c.broker;
    myclass->IsPublisher = c.publisher;
    const size_t before = deriv_.SentCount();
    service_->Push(signal(c.signalId));
    if (c.amount) {
      ASSERT_TRUE(testsupport::PumpUntil([&] { return deriv_.SentCount() == before + 1; }));
      const auto buy = json::parse(deriv_.Sent().back());
      EXPECT_EQ(buy["parameters"]["amount"].get<double>(), *c.amount);
      EXPECT_FALSE(buy.contains("amount"));
      EXPECT_NE(buy["req_id"], 9);
    } else {
      testsupport::PumpFor(300ms);
      EXPECT_EQ(deriv_.SentCount(), before);
    }
  }

  myclass->BrokerType = std::string("Binary");
  myclass->IsPublisher = false;
  myclass->CopyTradingEnabled = false;
  const size_t before = deriv_.SentCount();
  service_->Push(signal("pub-7"));
  ASSERT_TRUE(testsupport::PumpUntil([] { return Logged("Kelm Copy Trader", "Copy trading not allowed"); }));
  EXPECT_TRUE(Logged("Kelm Copy Trader", "Order opening failed"));
  EXPECT_EQ(deriv_.SentCount(), before);
}

TEST_F(ServiceEndToEndTest, OutboxKeepsReportsThroughAnOutageAndDeliversEachOnce) {
  // Down: the socket is closed and refused.
  service_->SetDown(true);
  ASSERT_TRUE(testsupport::PumpUntil([] { return !ServerCon->Connected; }));
  OrdersListView deriv = Order("5000000001"), quotex = Order("0e7f-41aa-quotex");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&deriv, "", true, true));
  EXPECT_FALSE(ServerCon->AddOpenOrder(&quotex, "", true, true));
  deriv.Profit = 1.9;
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&deriv));
  EXPECT_TRUE(Logged("Sarvelion", "AddOpenOrder failed. Check your internet connection"));

  // Up, refusing logins: nothing is sent on the refused socket.
  service_->SetRefusingLogins(true);
  service_->SetDown(false);
  Connect();
  ASSERT_TRUE(ServerCon->Connected);
  EXPECT_FALSE(ServerCon->Authorize());
  quotex.Profit = -1;
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&quotex));
  EXPECT_EQ(OutboxRows(), 4);
  EXPECT_TRUE(service_->SocketMessages("addhistoryorder").empty());

  // Accepting again (the service restarted): the login alone delivers each report once, in order.
  service_->SetRefusingLogins(false);
  ASSERT_TRUE(testsupport::PumpUntil([] { return !ServerCon->Connected; }));
  Connect();
  ASSERT_TRUE(ServerCon->Authorize());
  ASSERT_TRUE(testsupport::PumpUntil([this] { return OutboxRows() == 0; }));
  ServerCon->UploadLocalOpenOrder();
  std::vector<std::string> delivered;
  for (const auto& text : service_->RecordedTexts()) {
    const auto m = ordered_json::parse(text);
    const std::string type = m.value("Type", "");
    if (type != "addopenorder" && type != "addhistoryorder") continue;
    delivered.push_back(type + " " +
                        ordered_json::parse(m["message"].get<std::string>())["OrderId"].get<std::string>());
  }
  EXPECT_EQ(delivered,
            (std::vector<std::string>{"addopenorder 5000000001", "addopenorder 0e7f-41aa-quotex",
                                      "addhistoryorder 5000000001", "addhistoryorder 0e7f-41aa-quotex"}));

  // Up but not answering reports: the report is kept and goes again once answered.
  service_->Script({{"ws", {{"addopenorder", json::array()}}}});
  OrdersListView third = Order("5000000003");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&third, "", true, true));
  EXPECT_TRUE(Logged("Sarvelion", "AddOpenOrder timed out. Check your internet connection"));
  EXPECT_EQ(OutboxRows(), 1);
  service_->Reset();
  ServerCon->UploadLocalOpenOrder();
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(OutboxRows(), 0);
  EXPECT_FALSE(Logged("Sarvelion", "Failed to upload local orders"));
  EXPECT_EQ(service_->SocketMessages("addopenorder").size(), 1u);
}

}  // namespace
