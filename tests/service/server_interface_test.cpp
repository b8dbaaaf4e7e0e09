// ServerInterface against a fake service module: login, replies matched to their own waits,
// the outbox on failure and time-out, its upload, the order lists, pings and connects.
#include "service/server_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "concurrency/pool.h"

#include "service/outbox.h"
#include "service/server_callbacks.h"
#include "service/service_fixture.h"
#include "service/service_messages.h"

namespace {

using nlohmann::ordered_json;
using testsupport::CountLogged;
using testsupport::Logged;
using testsupport::Reply;
using namespace std::chrono_literals;

class ServerInterfaceTest : public testsupport::ServiceTest {
 protected:
  static OrdersListView Order(const std::string& id) { return testsupport::SampleOrder(id); }
  // Answers every request of the kinds given with a successful reply of its own kind.
  static testsupport::FakeServiceModule::Responder AnswerKinds(std::vector<std::string> kinds) {
    return [kinds](const nlohmann::json& request) -> std::vector<std::string> {
      const std::string type = request.value("Type", request.value("type", ""));
      for (const auto& k : kinds)
        if (k == type) return {Reply(type, true)};
      return {};
    };
  }
};

TEST_F(ServerInterfaceTest, LoginAcceptedAndRefused) {
  Module().Reset(AnswerKinds({"authorize"}));
  EXPECT_TRUE(ServerCon->Authorize());
  EXPECT_TRUE(ServerCon->Authorized);
  EXPECT_TRUE(Logged("Sarvelion", "Logging in Sarvelion account id: trader@example.com"));
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion logged in successfully account id: trader@example.com"));
  const auto sent = Module().SentOfType("authorize");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dump(), R"({"Username":"trader@example.com","Password":"pa'ss","type":"authorize"})");

  ServerCon->Authorized = false;
  Module().Reset([](const nlohmann::json&) { return std::vector<std::string>{Reply("authorize", false)}; });
  EXPECT_FALSE(ServerCon->Authorize());
  EXPECT_FALSE(ServerCon->Authorized);
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion invalid login"));
}

TEST_F(ServerInterfaceTest, LoginWithoutReplyTimesOut) {
  EXPECT_FALSE(ServerCon->Authorize());
  EXPECT_TRUE(Logged("Sarvelion", "Authorize timed out. Check your internet connection"));
  EXPECT_FALSE(myclass->ServiceReplySuccess);
}

// A wait ends only on a reply of its own kind: a relayed signal, a ping reply or a type that
// differs in letter case must not count as the report's reply.
TEST_F(ServerInterfaceTest, ReportWaitEndsOnlyOnItsOwnReply) {
  const std::string signal = R"({"Type":"sendmessagepublisher","IsSuccess":true})";
  const std::string ping = R"({"Type":"ping"})";
  const std::string otherCase = R"({"Type":"AddOpenOrder","IsSuccess":true})";
  struct Case {
    std::vector<std::string> replies;
    bool delivered;
  };
  const Case cases[] = {
      {{signal, ping, otherCase}, false},
      {{signal, ping, Reply("addopenorder", true)}, true},
      {{"not json", R"({"Type":5})", Reply("addopenorder", true)}, true},
  };
  int id = 0;
  for (const auto& c : cases) {
    Module().Reset([&c](const nlohmann::json&) { return c.replies; });
    OrdersListView order = Order("order-" + std::to_string(++id));
    EXPECT_EQ(ServerCon->AddOpenOrder(&order, "", true, true), c.delivered);
    EXPECT_EQ(OutboxRows(), c.delivered ? 0 : 1) << "an unanswered report is kept for the upload";
    GundraLog->Entries.clear();
    MainDatabaseSession session;
    session.Connection().Execute("DELETE FROM LocalOrder");
  }
}

// A report that timed out is kept (the service keys reports by order id, so a second one does no
// harm); a signal that timed out is not, since sent again it would make every copier open a
// second, late trade. Whatever could not be sent is kept.
TEST_F(ServerInterfaceTest, OutboxKeepsUnsentMessagesAndReportsThatTimedOut) {
  const struct {
    const char* name;
    bool signal;
    bool socketOpen;
    const char* logged;
    int64_t rows;
  } cases[] = {
      {"signal timed out", true, true, "SendMessagePublisher timed out. Check your internet connection", 0},
      {"signal not sent", true, false, "SendMessagePublisher failed. Check your internet connection", 1},
      {"report timed out", false, true, "AddOpenOrder timed out. Check your internet connection", 1},
      {"report not sent", false, false, "AddOpenOrder failed. Check your internet connection", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerCon->Connected = c.socketOpen;
    OrdersListView order = Order("9001");
    const bool delivered = c.signal ? ServerCon->SendMessagePublisher(R"({"SignalId":"p"})", 9001, "1", true)
                                    : ServerCon->AddOpenOrder(&order, "", true, true);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(Logged("Sarvelion", c.logged));
    EXPECT_EQ(Module().Sent().size(), c.socketOpen ? 1u : 0u);
    EXPECT_EQ(OutboxRows(), c.rows);
    GundraLog->Entries.clear();
    Module().Reset();
    MainDatabaseSession session;
    session.Connection().Execute("DELETE FROM LocalOrder");
  }
}

TEST_F(ServerInterfaceTest, UnsentAndUnansweredReportsAreStoredOncePerKey) {
  OrdersListView order = Order("a1b2-c3");
  // No reply: the report times out and is stored; a second time-out adds no second row.
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));
  EXPECT_EQ(CountLogged("AddOpenOrder timed out. Check your internet connection"), 2);
  EXPECT_EQ(OutboxRows(), 1);

  // Socket down: nothing is sent, the failure is logged and the row is not repeated.
  ServerCon->Connected = false;
  const auto sentBefore = Module().Sent().size();
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));
  EXPECT_EQ(Module().Sent().size(), sentBefore);
  EXPECT_TRUE(Logged("Sarvelion", "AddOpenOrder failed. Check your internet connection"));
  EXPECT_EQ(OutboxRows(), 1);

  // The same order id of another account, and a signal of that id, are rows of their own; a
  // report's row is its order's account's, a signal's the active account's.
  myclass->BrokerAccountId = std::string("acc-2");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));
  OrdersListView ofAnotherAccount = order;
  ofAnotherAccount.BrokerAccountId = "acc-2";
  EXPECT_FALSE(ServerCon->AddOpenOrder(&ofAnotherAccount, "", true, true));
  EXPECT_FALSE(ServerCon->SendMessagePublisher(R"({"SignalId":"p"})", 77, "1", true));
  EXPECT_FALSE(ServerCon->SendMessagePublisher(R"({"SignalId":"p"})", 77, "1", true));
  EXPECT_TRUE(Logged("Sarvelion", "SendMessagePublisher failed. Check your internet connection"));
  EXPECT_EQ(OutboxRows(), 3);

  // Without storeOffline a failure is neither logged nor stored.
  GundraLog->Entries.clear();
  OrdersListView other = Order("other");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&other, "", false, true));
  EXPECT_TRUE(GundraLog->Entries.empty());
  EXPECT_EQ(OutboxRows(), 3);

  MainDatabaseSession session;
  db::Query q(session.Connection());
  q.SetSQL("SELECT * FROM LocalOrder WHERE Account='acc-1'");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("OrderId").AsString(), "a1b2-c3");
  EXPECT_EQ(q.FieldByName("Broker").AsString(), "Quotex");
  EXPECT_FALSE(q.FieldByName("IsPublisher").AsBoolean());
  EXPECT_EQ(q.FieldByName("Message").AsString(), service::AddOpenOrderMessage(order));
  q.Close();
  q.SetSQL("SELECT * FROM LocalOrder WHERE IsPublisher=1 AND Account='acc-2'");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("OrderId").AsString(), "77");
  EXPECT_EQ(q.FieldByName("Message").AsString(), R"({"SignalId":"p"})");
}

TEST_F(ServerInterfaceTest, UploadSendsEachRowOnceAndDeletesWhatWasDelivered) {
  // Three rows of the active account, one of an account that is none of this user's.
  ServerCon->Connected = false;
  OrdersListView first = Order("1001"), quotex = Order("a1b2-c3"), third = Order("1003");
  third.BrokerAccountId = "acc-2";
  ServerCon->AddOpenOrder(&first, "", true, true);
  ServerCon->SendMessagePublisher(R"({"SignalId":"p","OrderId":1002})", 1002, "1", true);
  ServerCon->AddOpenOrder(&quotex, "", true, true);
  ServerCon->AddOpenOrder(&third, "", true, true);
  ASSERT_EQ(OutboxRows(), 4);

  // Still down: nothing goes and nothing is deleted.
  ServerCon->UploadLocalOpenOrder();
  EXPECT_TRUE(Module().Sent().empty());
  EXPECT_EQ(OutboxRows(), 4);

  // Up, but nothing is answered: the reports stay, the signal that reached the socket goes.
  ServerCon->Connected = true;
  ServerCon->UploadLocalOpenOrder();
  EXPECT_FALSE(Logged("Sarvelion", "Failed to upload local orders"));
  ASSERT_EQ(Module().SentOfType("addopenorder").size(), 2u);
  ASSERT_EQ(Module().SentOfType("sendmessagepublisher").size(), 1u);
  EXPECT_EQ(Module().SentOfType("sendmessagepublisher")[0]["message"], R"({"SignalId":"p","OrderId":1002})");
  EXPECT_EQ(Module().SentOfType("addopenorder")[1].dump(), service::AddOpenOrderMessage(quotex));
  EXPECT_EQ(OutboxRows(), 3);

  // Answered: the two reports go.
  Module().Reset(AnswerKinds({"addopenorder", "sendmessagepublisher"}));
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(Module().SentOfType("addopenorder").size(), 2u);
  EXPECT_TRUE(Module().SentOfType("sendmessagepublisher").empty());
  EXPECT_EQ(OutboxRows(), 1);  // acc-2's row waits: no account of this user's

  Module().Reset(AnswerKinds({"addopenorder", "sendmessagepublisher"}));
  ServerCon->UploadLocalOpenOrder();
  EXPECT_TRUE(Module().Sent().empty());
}

TEST_F(ServerInterfaceTest, DeliveredRowLeavesOtherRowsOfTheSameOrderIdInPlace) {
  ServerCon->Connected = false;
  OrdersListView order = Order("555");
  ServerCon->AddOpenOrder(&order, "", true, true);
  ServerCon->SendMessagePublisher(R"({"SignalId":"p","OrderId":555})", 555, "1", true);
  OrdersListView ofAnotherAccount = order;
  ofAnotherAccount.BrokerAccountId = "acc-2";
  ServerCon->AddOpenOrder(&ofAnotherAccount, "", true, true);
  ASSERT_EQ(OutboxRows(), 3);
  ServerCon->Connected = true;

  // Only the signal is answered: the report of the same order and acc-2's report stay.
  Module().Reset(AnswerKinds({"sendmessagepublisher"}));
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(OutboxRows(), 2);
  Module().Reset(AnswerKinds({"addopenorder", "sendmessagepublisher"}));
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(Module().SentOfType("sendmessagepublisher").size(), 0u);
  EXPECT_EQ(Module().SentOfType("addopenorder").size(), 1u);
  EXPECT_EQ(OutboxRows(), 1);
}

// The ids of the sent reports, "open:<id>" or "closed:<id>", and signals as "signal", in order.
std::vector<std::string> SentReports() {
  std::vector<std::string> reports;
  for (const auto& text : testsupport::FakeServiceModule::Get().Sent()) {
    const auto m = ordered_json::parse(text);
    const std::string type = m.value("Type", m.value("type", ""));
    if (type == "sendmessagepublisher") reports.push_back("signal");
    if (type != "addopenorder" && type != "addhistoryorder") continue;
    const auto record = ordered_json::parse(m["message"].get<std::string>());
    reports.push_back((type == "addopenorder" ? "open:" : "closed:") + record["OrderId"].get<std::string>());
  }
  return reports;
}

// The service refuses what comes before a login: reports and signals made then wait in the
// outbox, and the login alone (no broker sign-in) delivers each once, every open report before
// the closed report of its order, however many uploads meet.
TEST_F(ServerInterfaceTest, ReportsMadeBeforeTheLoginGoOnceInOrderAfterIt) {
  Module().Reset(AnswerKinds({"authorize", "addopenorder", "sendmessagepublisher"}));
  ServerCon->LoggedIn = false;
  OrdersListView first = Order("7001"), quotex = Order("q-42");
  quotex.Profit = 8.5;
  EXPECT_FALSE(ServerCon->AddOpenOrder(&first, "", true, true));
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&quotex));  // its open report went before the outage
  EXPECT_FALSE(ServerCon->SendMessagePublisher(R"({"SignalId":"p"})", 7002, "1", true));
  first.Profit = -1;
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&first));
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&first));
  EXPECT_TRUE(Module().Sent().empty()) << "sent on a socket that is not logged in";
  EXPECT_EQ(OutboxRows(), 4);
  ServerCon->UploadLocalOpenOrder();
  EXPECT_TRUE(Module().Sent().empty());

  ASSERT_TRUE(testsupport::RunOffUiThread([] { return ServerCon->Authorize(); }));
  concurrency::RunTask([] { ServerCon->UploadLocalOpenOrder(); });
  concurrency::RunTask([] { ServerCon->UploadLocalOpenOrder(); });
  ASSERT_TRUE(testsupport::PumpUntil([this] { return OutboxRows() == 0; }));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_EQ(SentReports(), (std::vector<std::string>{"open:7001", "signal", "closed:q-42", "closed:7001"}));
  const auto closed = Module().SentOfType("addhistoryorder");
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].dump(), service::AddHistoryOrderMessage(quotex));
  EXPECT_EQ(closed[1].dump(), service::AddHistoryOrderMessage(first));

  // A socket that closes ends the login: the next reports wait again.
  OnCloseServerCallback("socket closed");
  ServerCon->Connected = true;
  Module().Reset(AnswerKinds({"authorize", "addopenorder"}));
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&first));
  EXPECT_TRUE(Module().Sent().empty());
}

// A closed report never overtakes the open report of its order that still waits in the outbox.
TEST_F(ServerInterfaceTest, ClosedReportWaitsBehindItsOpenReport) {
  OrdersListView order = Order("7100");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));  // no answer: kept
  ASSERT_EQ(OutboxRows(), 1);
  order.Profit = 3;

  // The upload that the closed report starts finds the open report still unanswered: both stay.
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&order));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_TRUE(Module().SentOfType("addhistoryorder").empty());
  EXPECT_EQ(OutboxRows(), 2);

  Module().Reset(AnswerKinds({"addopenorder"}));
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(SentReports(), (std::vector<std::string>{"open:7100", "closed:7100"}));
  EXPECT_EQ(OutboxRows(), 0);
}

// At exit a report still waiting for its answer is stored at once, without waiting for it.
TEST_F(ServerInterfaceTest, AReportWaitingAtExitIsStoredWithoutWaiting) {
  service::SetWaitDivisorForTests(1);
  std::atomic<bool> done{false};
  OrdersListView order = Order("7200");
  concurrency::RunTask([&] {
    ServerCon->AddOpenOrder(&order, "", true, true);
    done = true;
  });
  ASSERT_TRUE(testsupport::PumpUntil([this] { return Module().SentOfType("addopenorder").size() == 1; }));
  ServerCon->StoreWaitingReports();
  EXPECT_EQ(OutboxRows(), 1);
  EXPECT_FALSE(done) << "the report did not wait";
  ServerCon->OnMessage(Reply("addopenorder", true));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return done.load(); }));
  ServerCon->StoreWaitingReports();
  EXPECT_EQ(OutboxRows(), 1);
  MainDatabaseSession session;
  db::Query q(session.Connection());
  q.SetSQL("SELECT * FROM LocalOrder");
  q.Open();
  EXPECT_EQ(q.FieldByName("Message").AsString(), service::AddOpenOrderMessage(order));
  q.Close();
}

// At exit the socket is closed: the requests still waiting for a reply (a report, the login) end
// at once rather than at their time-out, with the report in the outbox and no time-out logged.
TEST_F(ServerInterfaceTest, TheExitEndsTheRequestsWaitingForTheService) {
  service::SetWaitDivisorForTests(1);
  std::atomic<int> done{0};
  std::atomic<bool> reported{true};
  std::atomic<bool> authorized{true};
  OrdersListView order = Order("7300");
  concurrency::RunTask([&] {
    reported = ServerCon->AddOpenOrder(&order, "", true, true);
    ++done;
  });
  concurrency::RunTask([&] {
    authorized = ServerCon->Authorize();
    ++done;
  });
  ASSERT_TRUE(testsupport::PumpUntil([this] {
    return Module().SentOfType("addopenorder").size() == 1 && Module().SentOfType("authorize").size() == 1;
  }));
  ServerCon->StoreWaitingReports();
  ServerCon->EndWaitingReplies();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return done == 2; }, std::chrono::seconds(30)));
  EXPECT_FALSE(reported);
  EXPECT_FALSE(authorized);
  EXPECT_FALSE(Logged("Sarvelion", "AddOpenOrder timed out. Check your internet connection"));
  EXPECT_FALSE(Logged("Sarvelion", "Authorize timed out. Check your internet connection"));
  EXPECT_EQ(OutboxRows(), 1);
}

// A message that can neither be sent nor stored is logged with the reason.
TEST_F(ServerInterfaceTest, AStoreFailureIsLoggedWithItsReason) {
  {
    MainDatabaseSession session;
    session.Connection().Execute("DROP TABLE LocalOrder");
  }
  ServerCon->Connected = false;
  OrdersListView order = Order("7300");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&order));
  int lines = 0;
  for (const auto& e : GundraLog->Entries) {
    if (e->Message.rfind("Failed to store local order 7300: ", 0) != 0) continue;
    ++lines;
    EXPECT_EQ(e->Source, "Sarvelion");
    EXPECT_NE(e->Message.find("LocalOrder"), std::string::npos) << e->Message;
  }
  EXPECT_EQ(lines, 2);
}

// An order that History holds is final: listed as open by the service it leaves Orders and its
// closed report goes again, once.
TEST_F(ServerInterfaceTest, AnOrderHistoryHoldsIsTakenOutOfOrdersAndReportedClosedOnce) {
  OrdersListView closed = Order("7400");
  closed.ClosePrice = 1.25;
  closed.Profit = 0.85;
  auto held = std::make_unique<OrdersListView>(closed);
  OrderViewModelHistory->Add(held);
  auto shown = std::make_unique<OrdersListView>(Order("7400"));
  OrderViewModel->Add(shown);

  const std::string list = R"([{"OrderId":"7400","Amount":1},{"OrderId":"7401","Amount":2}])";
  const std::string reply =
      ordered_json{{"Type", "getopenorder"}, {"IsSuccess", true}, {"Message", list}}.dump();
  ServerCon->OnMessage(reply);
  ASSERT_TRUE(testsupport::PumpUntil([this] { return Module().SentOfType("addhistoryorder").size() == 1; }));
  EXPECT_FALSE(OrderViewModel->Get("7400").Found);
  EXPECT_TRUE(OrderViewModel->Get("7401").Found);
  EXPECT_EQ(Module().SentOfType("addhistoryorder")[0].dump(), service::AddHistoryOrderMessage(closed));
  ServerCon->OnMessage(reply);
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_FALSE(OrderViewModel->Get("7400").Found);
  EXPECT_EQ(Module().SentOfType("addhistoryorder").size(), 1u);

  // A history list takes its orders out of Orders too.
  ServerCon->OnMessage(
      ordered_json{{"Type", "gethistoryorder"}, {"IsSuccess", true}, {"Message", R"([{"OrderId":"7401"}])"}}
          .dump());
  EXPECT_FALSE(OrderViewModel->Get("7401").Found);
  EXPECT_TRUE(OrderViewModelHistory->Get("7401").Found);
}

TEST_F(ServerInterfaceTest, UploadWithoutDatabaseLogsAndEnds) {
  const auto saved = std::getenv("SARVELION_DATA_HOME");
  ASSERT_NE(saved, nullptr);
  const std::string home = saved;
  setenv("SARVELION_DATA_HOME", "/proc/no-such-folder", 1);
  ServerCon->UploadLocalOpenOrder();
  setenv("SARVELION_DATA_HOME", home.c_str(), 1);
  EXPECT_TRUE(Logged("Sarvelion", "Failed to upload local orders"));
}

TEST_F(ServerInterfaceTest, ClosedReportsUpdatesAndListRequestsAreSentWithoutWaiting) {
  OrdersListView order = Order("1001");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ServerCon->AddHistoryOrder(&order));
  ServerCon->UpdateOpenOrder("1001", 1.25, 1700000060);
  ServerCon->GetHistoryOrder();
  ServerCon->GetOpenOrder();
  ServerCon->Ping();
  // Any of them waiting for a reply would have taken a whole reply time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, service::Scaled(service::kReplyTimeout));
  const auto sent = Module().Sent();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], service::AddHistoryOrderMessage(order));
  EXPECT_EQ(sent[1], service::UpdateOpenOrderMessage("1001", 1.25, 1700000060));
  EXPECT_EQ(sent[2], service::HistoryListRequest("acc-1"));
  EXPECT_EQ(sent[3], service::OpenListRequest("acc-1"));
  EXPECT_EQ(sent[4], service::PingMessage());

  ServerCon->Connected = false;
  EXPECT_FALSE(ServerCon->AddHistoryOrder(&order));
}

TEST_F(ServerInterfaceTest, OpenAndHistoryListsFillTheViewModelsAndReconcileEachOrder) {
  // Quotex: the closed-order list knows order "q2" as closed, so it moves to the history.
  auto closed = std::make_unique<OrdersListView>();
  closed->OrderId = "q2";
  closed->OpenPrice = 1.5;
  closed->ClosePrice = 1.6;
  closed->Profit = 0.8;
  closed->EndEpoch = 1700000060;
  closed->CloseTime = "14-11-2023 22:14:20";
  ClosedOrderModel->Add(std::move(closed));
  auto listed = std::make_unique<OrdersListView>(Order("q1"));
  OrderViewModel->Add(listed);

  const std::string list = R"([{"OrderId":"q1","Symbol":"EUR/USD","Open":1.1,"Amount":3},)"
                           R"({"OrderId":"q2","Symbol":"GBP/USD","Open":1.4,"Amount":2},)"
                           R"({"OrderId":"q3","Symbol":"USD/JPY","Amount":1}])";
  ServerCon->OnMessage(ordered_json{{"Type", "getopenorder"}, {"IsSuccess", true}, {"Message", list}}.dump());
  // Each listed order's reconciliation runs on the pool; q2's ends with its closed report.
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 2);  // q1 listed once, q3 still open
  EXPECT_EQ(OrderViewModel->Get("q1").Amount, 1) << "an order already listed is kept as it was";
  EXPECT_EQ(OrderViewModel->Get("q3").Symbol, "USD/JPY");
  const auto moved = OrderViewModelHistory->Get("q2");
  EXPECT_EQ(moved.ClosePrice, 1.6);
  EXPECT_EQ(moved.Profit, 0.8);
  EXPECT_EQ(moved.CloseTime, "14-11-2023 22:14:20");
  const auto reports = Module().SentOfType("addhistoryorder");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ordered_json::parse(reports[0]["message"].get<std::string>())["OrderId"], "q2");

  // A refused list changes nothing; a history list fills the history.
  ServerCon->OnMessage(
      ordered_json{{"Type", "getopenorder"}, {"IsSuccess", false}, {"Message", list}}.dump());
  ServerCon->OnMessage(
      ordered_json{{"Type", "gethistoryorder"}, {"IsSuccess", true}, {"Message", R"([{"OrderId":"h1"}])"}}
          .dump());
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 2);
  EXPECT_TRUE(OrderViewModelHistory->Get("h1").Found);
  EXPECT_TRUE(myclass->ServiceReplySuccess);
}

TEST_F(ServerInterfaceTest, ListedOrderWithANumberItCannotHoldIsLeftOutAndTheRestListed) {
  const std::string list = R"([{"OrderId":"h1","Source":1e300},{"OrderId":"h2","Identifier":-1.5e300},)"
                           R"({"OrderId":"h3","Source":2,"Identifier":18446744073709551615}])";
  ServerCon->OnMessage(
      ordered_json{{"Type", "gethistoryorder"}, {"IsSuccess", true}, {"Message", list}}.dump());
  EXPECT_FALSE(OrderViewModelHistory->Get("h1").Found);
  EXPECT_FALSE(OrderViewModelHistory->Get("h2").Found);
  ASSERT_TRUE(OrderViewModelHistory->Get("h3").Found);
  EXPECT_EQ(OrderViewModelHistory->Get("h3").Identifier, -1);
  EXPECT_TRUE(myclass->ServiceReplySuccess);
}

// The broker handlers' reports go by the outbox road; one the disk would not take is held in
// memory and delivered once, in order, when the service is logged in, or the disk allows first.
TEST_F(ServerInterfaceTest, AQueuedReportTheDiskWouldNotTakeIsHeldAndDeliveredOnce) {
  Module().Reset(AnswerKinds({"addopenorder"}));
  const struct {
    const char* name;
    bool serviceAway;  // until the disk takes reports again
    std::string id;
  } cases[] = {{"service logged in", false, "8100"}, {"service away", true, "8200"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Module().Reset(AnswerKinds({"addopenorder"}));
    ServerCon->Connected = !c.serviceAway;
    outbox::SetFullDiskForTests(true);
    const OrdersListView order = Order(c.id);
    ServerCon->QueueOpenOrder(order);
    ServerCon->QueueHistoryOrder(order);
    if (c.serviceAway) {
      ASSERT_TRUE(testsupport::PumpUntil([] { return ServerCon->HeldReportCount() == 2; }));
      EXPECT_TRUE(Module().Sent().empty());
      outbox::SetFullDiskForTests(false);
      ServerCon->Connected = true;
      concurrency::RunTask([] { ServerCon->UploadLocalOpenOrder(); });  // as the next login does
    }
    ASSERT_TRUE(
        testsupport::PumpUntil([this] { return Module().SentOfType("addhistoryorder").size() == 1; }));
    testsupport::PumpFor(100ms);
    outbox::SetFullDiskForTests(false);
    const auto sent = Module().Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], service::AddOpenOrderMessage(order));
    EXPECT_EQ(sent[1], service::AddHistoryOrderMessage(order));
    EXPECT_EQ(ServerCon->HeldReportCount(), 0u);
    EXPECT_EQ(OutboxRows(), 0);
    int lines = 0;
    for (const auto& e : GundraLog->Entries)
      lines += e->Message == "Failed to store local order " + c.id + ": database or disk is full" ? 1 : 0;
    EXPECT_EQ(lines, 2) << "each report is told once";
  }
}

// An open-price update waits behind its order's queued open report, which the service must
// know first.
TEST_F(ServerInterfaceTest, AnUpdateGoesBehindItsQueuedOpenReport) {
  std::atomic<bool> answer{false};
  Module().Reset([&answer](const nlohmann::json& request) -> std::vector<std::string> {
    if (request.value("Type", "") != "addopenorder") return {};
    while (!answer) std::this_thread::sleep_for(5ms);
    return {Reply("addopenorder", true)};
  });
  const OrdersListView order = Order("8300");
  ServerCon->QueueOpenOrder(order);
  ServerCon->UpdateOpenOrder("8300", 1.25, 1700000060);
  ASSERT_TRUE(testsupport::PumpUntil([this] { return Module().SentOfType("addopenorder").size() == 1; }));
  testsupport::PumpFor(50ms);
  EXPECT_TRUE(Module().SentOfType("updateopenorder").empty());
  answer = true;
  ASSERT_TRUE(testsupport::PumpUntil([this] { return Module().SentOfType("updateopenorder").size() == 1; }));
  EXPECT_EQ(Module().Sent().back(), service::UpdateOpenOrderMessage("8300", 1.25, 1700000060));
  // The update goes once the report reached the socket; the answered report leaves the outbox
  // when its upload is over.
  ASSERT_TRUE(testsupport::PumpUntil([] { return ServerCon->ReportRoadIdle(); }));
  EXPECT_EQ(OutboxRows(), 0);
}

// A list the service sends for the account active before a switch fills nothing.
TEST_F(ServerInterfaceTest, AListForTheAccountActiveBeforeASwitchIsDropped) {
  const std::string list = R"([{"OrderId":"o1","BrokerAccountId":"acc-1"},{"OrderId":"o2"}])";
  for (const char* type : {"getopenorder", "gethistoryorder"}) {
    SCOPED_TRACE(type);
    myclass->BrokerAccountId = std::string("acc-1");
    ServerCon->GetOpenOrder();
    ServerCon->GetHistoryOrder();
    myclass->BrokerAccountId = std::string("acc-2");
    ServerCon->OnMessage(ordered_json{{"Type", type}, {"IsSuccess", true}, {"Message", list}}.dump());
    EXPECT_EQ(OrderViewModel->GetOrderCount() + OrderViewModelHistory->GetOrderCount(), 0);

    // Asked for the new account, a list keeps none of another account's orders.
    ServerCon->GetOpenOrder();
    ServerCon->GetHistoryOrder();
    ServerCon->OnMessage(ordered_json{{"Type", type}, {"IsSuccess", true}, {"Message", list}}.dump());
    EXPECT_FALSE(OrderViewModel->Get("o1").Found || OrderViewModelHistory->Get("o1").Found);
    EXPECT_TRUE(OrderViewModel->Get("o2").Found || OrderViewModelHistory->Get("o2").Found);
    testsupport::PumpFor(50ms);
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
  }
}

TEST_F(ServerInterfaceTest, PingReplyMovesTheActivityTime) {
  ServerCon->LastActivityTime = 5;
  ServerCon->Ping();
  EXPECT_EQ(ServerCon->LastActivityTime, 5);
  ServerCon->OnMessage(R"({"Type":"ping"})");
  EXPECT_GT(ServerCon->LastActivityTime, 1600000000000);
}

TEST_F(ServerInterfaceTest, ConnectLogsFirstAttemptsAndReconnects) {
  ServerCon->FirstConnect = true;
  ServerCon->Reconnecting = false;
  Module().openOnConnect = true;
  ServerCon->Connect("ignored");
  EXPECT_TRUE(ServerCon->Connected);
  EXPECT_EQ(Module().connects, 1);
  EXPECT_TRUE(Logged("Sarvelion", "Connecting to Sarvelion..."));
  EXPECT_TRUE(Logged("Sarvelion", "Connected with Sarvelion successfully"));

  OnCloseServerCallback("socket closed");
  EXPECT_FALSE(ServerCon->Connected);
  EXPECT_TRUE(Logged("Sarvelion", "socket closed"));
  EXPECT_TRUE(Logged("Sarvelion", "Connection failed with Sarvelion"));

  GundraLog->Entries.clear();
  Module().openOnConnect = false;
  ServerCon->Connect("ignored");
  EXPECT_TRUE(Logged("Sarvelion", "Reconnecting to Sarvelion..."));
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion connect failed. Check your internet connection"));

  GundraLog->Entries.clear();
  ServerCon->Connect("ignored");
  EXPECT_FALSE(Logged("Sarvelion", "Reconnecting to Sarvelion..."));
  EXPECT_FALSE(Logged("Sarvelion", "Connecting to Sarvelion..."));

  ServerCon->Logout();
  EXPECT_EQ(Module().closes, 1);
}

TEST_F(ServerInterfaceTest, CallbacksForwardToTheLink) {
  OnErrorServerCallback("handshake failed");
  EXPECT_TRUE(Logged("Sarvelion", "handshake failed"));
  ServerCon->LastActivityTime = 0;
  OnMessageServerCallback(R"({"Type":"ping"})", false);
  EXPECT_GT(ServerCon->LastActivityTime, 0);
  UpdateOpenOrder1(5000000000ull, 1.5, 1700000060);
  const auto sent = Module().SentOfType("updateopenorder");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["Id"], "5000000000");
}

}  // namespace

namespace {

// A service that accepts logins and open reports and lists the orders given as open.
testsupport::FakeServiceModule::Responder ServiceListing(std::string openList) {
  return [openList](const nlohmann::json& request) -> std::vector<std::string> {
    const std::string type = request.value("Type", request.value("type", ""));
    if (type == "getopenorder" || type == "gethistoryorder")
      return {ordered_json{
          {"Type", type}, {"IsSuccess", true}, {"Message", type == "getopenorder" ? openList : "[]"}}
                  .dump()};
    if (type == "authorize" || type == "addopenorder") return {Reply(type, true)};
    return {};
  };
}

std::vector<std::string> SentTypes() {
  std::vector<std::string> types;
  for (const auto& text : testsupport::FakeServiceModule::Get().Sent())
    types.push_back(nlohmann::json::parse(text).value("Type", nlohmann::json::parse(text).value("type", "")));
  return types;
}

}  // namespace

// An open report an earlier run left in the outbox may have been answered just before that run
// was killed: it goes only once the service's lists are read, and not at all when they name its
// order. A report this run stored goes without them.
TEST_F(ServerInterfaceTest, AnOpenReportAnEarlierRunLeftGoesAfterTheListsAndOnlyWhenTheServiceLacksIt) {
  Module().Reset(ServiceListing(R"([{"OrderId":"5001","BrokerAccountId":"acc-1","Amount":1}])"));
  {
    MainDatabaseSession session;
    for (const char* id : {"5001", "5002"})
      outbox::Store(session.Connection(), id, false, "acc-1", "Quotex",
                    service::AddOpenOrderMessage(Order(id)));
  }
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"gethistoryorder", "getopenorder", "addopenorder"}));
  const auto reports = Module().SentOfType("addopenorder");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ordered_json::parse(reports[0]["message"].get<std::string>())["OrderId"], "5002");
  {
    MainDatabaseSession session;
    EXPECT_EQ(testsupport::CountRows(session.Connection(), "SELECT * FROM LocalOrder"), 0);
  }

  // Stored by this run while the service was away: it goes at the login, the lists read on it
  // already, without asking for them again.
  ServerCon->LoggedIn = false;
  OrdersListView order = Order("5003");
  EXPECT_FALSE(ServerCon->AddOpenOrder(&order, "", true, true));
  ServerCon->LoggedIn = true;
  Module().Reset(ServiceListing("[]"));
  ServerCon->UploadLocalOpenOrder();
  EXPECT_EQ(SentTypes(), (std::vector<std::string>{"addopenorder"}));
}

// The lookup of unanswered buys reads the service's lists first. A service login that is coming
// (the session holds one, the socket does not have it yet) is waited for; with none held, or once
// the caller gives up, nothing is waited for.
TEST_F(ServerInterfaceTest, RefreshingTheListsWaitsForAServiceLoginThatIsComing) {
  Module().Reset(ServiceListing("[]"));
  ServerCon->LoggedIn = false;
  auto refreshed = std::async(std::launch::async, [] { return ServerCon->RefreshOrderLists(); });
  EXPECT_TRUE(ServerCon->Authorize());
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return refreshed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(refreshed.get()) << "the lists were not waited for";
  const auto types = SentTypes();
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0], "authorize");
  EXPECT_EQ(std::count(types.begin(), types.end(), "getopenorder"), 1);

  ServerCon->LoggedIn = false;
  EXPECT_FALSE(ServerCon->RefreshOrderLists([] { return false; }));
  myclass->UserId = std::string();
  EXPECT_FALSE(ServerCon->RefreshOrderLists());
}
