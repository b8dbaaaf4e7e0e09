// The Quotex road end to end on loopback: the supervisor thread with the built socket modules,
// the fake Quotex (sign-in site and socket.io broker) and the fake service.
#include <gtest/gtest.h>

#include <future>

#include "brokers/fake_quotex.h"
#include "brokers/http_client_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_callbacks.h"
#include "brokers/quotex_hooks.h"
#include "brokers/quotex_waits.h"
#include "core/closed_order_collection.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "modules/socket_module.h"
#include "service/fake_service.h"
#include "service/server_callbacks.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "support/pump.h"
#include "sys/module.h"
#include "sys/settings.h"
#include "terminal/broker_sessions.h"
#include "terminal/session_state.h"
#include "terminal/supervisor.h"

using nlohmann::json;

namespace {

// One outside module loaded and handed its endpoint and callbacks, as the main window does.
struct LoadedModule {
  sys::Module module;
  ConnectFunc Connect = nullptr;
  CloseFunc Close = nullptr;
  SendMessageFunc Send = nullptr;

  bool Load(const std::string& file, const std::string& url, const std::string& origin, OnOpenFunc onOpen,
            OnMessageFunc onMessage, OnErrorFunc onError, OnCloseFunc onClose) {
    if (!module.Load(file)) return false;
    auto ini = module.Symbol<IniFunc>("Ini");
    Connect = module.Symbol<ConnectFunc>("Connect");
    Close = module.Symbol<CloseFunc>("Close");
    Send = module.Symbol<SendMessageFunc>("SendMessage");
    if (!ini || !Connect || !Send) return false;
    ini(url.c_str(), origin.c_str(), onOpen, onMessage, onError, onClose);
    return true;
  }
};

bool Logged(const std::string& message) {
  for (const auto& entry : GundraLog->Entries)
    if (entry->Message == message) return true;
  return false;
}

class QuotexRoadEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(quotex_.Port(), 0);
    ASSERT_TRUE(service_.Started());
    supervisor::SetWaitDivisorForTests(10);
    ResetSession();
    ASSERT_TRUE(quotexModule_.Load(SARVELION_SOCKET_MODULE, sys::Setting("SARVELION_QUOTEX_SOCKET_URL"),
                                   quotex_.Root(), OnOpenCallback, OnMessageCallback, OnErrorCallback,
                                   OnCloseCallback))
        << quotexModule_.module.Error();
    ASSERT_TRUE(serviceModule_.Load(SARVELION_SERVER_MODULE, service_.SocketUrl(), "", OnOpenServerCallback,
                                    OnMessageServerCallback, OnErrorServerCallback, OnCloseServerCallback))
        << serviceModule_.module.Error();
    QuotexCon->Send = quotexModule_.Send;
    QuotexCon->Connect = quotexModule_.Connect;
    ServerCon->SendFunction = serviceModule_.Send;
    ServerCon->ConnectFunction = serviceModule_.Connect;
    ServerCon->CloseFunction = serviceModule_.Close;
    client->BaseUrl = service_.BaseUrl();
  }

  void TearDown() override {
    supervisor_.Stop();
    // The sessions end here, before their peers go: a socket a peer drops would otherwise call
    // back into the next test. A module's close joins its session's thread once it has ended.
    if (quotexModule_.Close) quotexModule_.Close();
    if (serviceModule_.Close) serviceModule_.Close();
    QuotexCon->Send = nullptr;
    QuotexCon->Connect = nullptr;
    ServerCon->SendFunction = nullptr;
    ServerCon->ConnectFunction = nullptr;
    ServerCon->CloseFunction = nullptr;
    myclass->ServiceLoggedIn = false;
    myclass->BrokerAccountFound = false;
    supervisor::SetWaitDivisorForTests(1);
    // Serve what the closes hand to the UI. The modules stay mapped after their unload, so a
    // thread of theirs still under way runs on in place.
    testsupport::PumpFor(std::chrono::milliseconds(50));
  }

  // A new process's session state, logged in to the service with the Quotex account active.
  static void ResetSession() {
    testsupport::ResetSessionState();
    myclass->ServiceLoggedIn = true;
    myclass->UserId = "user@example.com";
    myclass->UserPassword = "service-secret";
    myclass->BrokerAccountFound = true;
    myclass->BrokerType = "Quotex";
    myclass->BrokerEmail = "trader@example.com";
    myclass->BrokerPassword = "secret";
    myclass->BrokerAccountId = "qx-31415926";
    myclass->IsPublisher = false;
    myclass->QuotexLoginTime = 0;
    myclass->PriceLabel = nullptr;
    myclass->ConnectionLabel = nullptr;
    ServerCon->Connected = false;
    client->LoggedIn = false;
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
    ClosedOrderModel->Clear();
    SymbolCollection->Clear();
    QuotexWindowHooks = QuotexHooks();
  }

  // Starts the supervisor and waits until its first round has the Quotex session up.
  void StartSessions() {
    // What the main window hands the supervisor: the sessions' opener.
    supervisor_.Callback = OpenBrokerSession;
    supervisor_.Resume();
    ASSERT_TRUE(testsupport::PumpUntil([] { return myclass->BrokerConnected && ServerCon->Authorized; },
                                       std::chrono::seconds(30)))
        << "the Quotex and service sessions did not come up";
  }

  testsupport::FakeQuotex quotex_;
  testsupport::FakeService service_;
  LoadedModule quotexModule_;
  LoadedModule serviceModule_;
  TimerClass supervisor_{true};
};

TEST_F(QuotexRoadEndToEndTest, SupervisorOpensTheSessionsAndAnOrderTravelsTheWholeRoad) {
  StartSessions();
  EXPECT_TRUE(ServerCon->Authorized);
  EXPECT_EQ(service_.SocketMessages("authorize").size(), 1u);
  EXPECT_TRUE(service_.WaitForSocketMessages("ping", 1));
  const json authorization = quotex_.NextJson("SOCKET authorization ");
  EXPECT_EQ(authorization, json::parse(R"([{"session":"qx-session-7f3a","isDemo":1}])"));
  EXPECT_NE(myclass->QuotexLoginTime.load(), 0);
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
  EXPECT_TRUE(Logged("Quotex connected sucessfully"));
  EXPECT_TRUE(SymbolCollection->Symbol("EURUSD").has_value());
  EXPECT_TRUE(testsupport::PumpUntil([] { return balance.load() == 10000.5; }, std::chrono::seconds(5)));
  // The closed-order list started the service's order synchronisation.
  EXPECT_TRUE(service_.WaitForSocketMessages("getopenorder", 1));

  auto pending = std::async(std::launch::async, [] {
    return QuotexCon->SendOrder("EURUSD", "call", 10, QuotexBroker::Seconds60, "", UserOrder, 0, 1, "", 0,
                                "Sarvelion");
  });
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(15)));
  auto result = pending.get();
  ASSERT_TRUE(result->Success) << result->Error;
  const json request = quotex_.NextJson("SOCKET orders/open ");
  ASSERT_TRUE(request.is_array());
  EXPECT_EQ(request[0]["asset"], "EURUSD");
  EXPECT_EQ(request[0]["optionType"], 1);

  const json state = quotex_.State();
  ASSERT_EQ(state["openOrders"].size(), 1u);
  const std::string id = state["openOrders"][0]["id"];
  const double openPrice = state["openOrders"][0]["openPrice"];
  const double expectedProfit = state["openOrders"][0]["profit"];
  OrdersListView listed = OrderViewModel->Get(id);
  ASSERT_TRUE(listed.Found);
  EXPECT_EQ(listed.Type, "Up");
  EXPECT_EQ(listed.OpenPrice, openPrice);
  EXPECT_EQ(result->OrderNumber, state["openOrders"][0]["uid"].get<uint64_t>());

  // The report goes from the pool, the update right behind it.
  ASSERT_TRUE(service_.WaitForSocketMessages("updateopenorder", 1));
  const auto reports = service_.SocketMessages("addopenorder");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].dump().find(id), std::string::npos);
  const auto updates = service_.SocketMessages("updateopenorder");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["Id"], id);
  EXPECT_EQ(updates[0]["OpenPrice"], openPrice);

  // Rising prices make the Up order a winner.
  EXPECT_TRUE(testsupport::PumpUntil(
      [&] {
        const OrdersListView now = OrderViewModel->Get(id);
        return now.ClosePrice > openPrice && now.Profit == expectedProfit;
      },
      std::chrono::seconds(5)));

  const json closed = quotex_.CloseOrders();
  ASSERT_EQ(closed.size(), 1u);
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return OrderViewModelHistory->Get(id).Found && !OrderViewModel->Get(id).Found; },
      std::chrono::seconds(5)));
  const OrdersListView history = OrderViewModelHistory->Get(id);
  EXPECT_EQ(history.ClosePrice, closed[0]["closePrice"].get<double>());
  EXPECT_EQ(history.Profit, closed[0]["profit"].get<double>());
  ASSERT_TRUE(service_.WaitForSocketMessages("addhistoryorder", 1));
  EXPECT_NE(service_.SocketMessages("addhistoryorder")[0].dump().find(id), std::string::npos);
  EXPECT_TRUE(ClosedOrderModel->Order(id).has_value());
}

TEST_F(QuotexRoadEndToEndTest, DroppedSocketIsSignedInAgainByALaterRound) {
  StartSessions();
  ASSERT_FALSE(quotex_.Next("SOCKET connect ").empty());
  quotex_.DropSockets();
  ASSERT_TRUE(
      testsupport::PumpUntil([] { return !myclass->BrokerConnected.load(); }, std::chrono::seconds(5)));
  ASSERT_TRUE(
      testsupport::PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)))
      << "no new sign-in after the drop";
  EXPECT_FALSE(quotex_.Next("SOCKET connect ").empty());
  EXPECT_FALSE(quotex_.Next("SOCKET authorization ").empty());
}

// A session token the site stopped accepting: after the drop the kept token is refused once, the
// kept sign-in goes, and a later round signs in anew and authorizes with the site's new token.
TEST_F(QuotexRoadEndToEndTest, ASessionTheSiteNoLongerAcceptsIsSignedInAnew) {
  quotex::SetWaitDivisorForTests(10);
  StartSessions();
  EXPECT_EQ(quotex_.Next("SOCKET accepted "), "trader@example.com");
  quotex_.Configure({{"sessionToken", "qx-renewed"}});
  quotex_.DropSockets();
  ASSERT_TRUE(
      testsupport::PumpUntil([] { return !myclass->BrokerConnected.load(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(quotex_.Next("SOCKET refused", 20000).empty());
  const bool back =
      testsupport::PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(30));
  quotex::SetWaitDivisorForTests(1);
  ASSERT_TRUE(back) << "the refused session was offered again";
  EXPECT_TRUE(
      Logged("Quotex did not accept the session of account id: trader@example.com. The next attempt signs in "
             "again"));
  EXPECT_EQ(quotex_.NextJson("SOCKET authorization "),
            json::parse(R"([{"session":"qx-renewed","isDemo":1}])"));
  EXPECT_EQ(quotex_.Next("SOCKET accepted "), "trader@example.com");
  EXPECT_EQ(quotex_.State()["signInPages"], 2);
}

}  // namespace
