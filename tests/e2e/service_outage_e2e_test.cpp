// The service away or slow on a trader's day, through the windows: Deriv orders and Quotex
// orders open and settle while the service is down; it comes back refusing the login (said, the
// sessions held) until the trader logs in again. When it accepts (the program still running), it
// has kept each open and closed report exactly once, the open report first, and Orders and
// History agree with it. The service lists as open
// what it holds open, so a list asked while a closed report is on its way still names that
// order; that order is not reported closed twice. A service that answers late holds up neither
// the window, the broker's order request nor the Quotex ticks.
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "brokers/quotex_waits.h"
#include "e2e_fixture.h"
#include "service/outbox.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/quotex_trade_panel.h"

namespace testsupport {
namespace {

using nlohmann::json;

class ServiceOutageEndToEnd : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    service_->SetLiveOpenList(true);
  }

  // The closed record the service kept for that order.
  static json KeptClosed(const std::string& orderId) {
    for (const std::string& text : service_->RecordedTexts()) {
      const json message = json::parse(text);
      if (message.value("Type", "") == "addhistoryorder" && Record(message).value("OrderId", "") == orderId)
        return Record(message);
    }
    return nullptr;
  }

  // Takes the service away until the terminal sees its socket close.
  void ServiceDown() {
    service_->SetDown(true);
    ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected; }, std::chrono::seconds(10)));
  }
  // Brings the service back refusing the login it accepted before the outage: the terminal says so
  // in the login window and holds the sessions, Up sends nothing, and once the service accepts
  // again the trader logs in through that window.
  void ServiceBackRefusingTheLoginUntilTheTraderLogsIn() {
    service_->SetRefusingLogins(true);
    service_->SetDown(false);
    ASSERT_TRUE(
        PumpUntil([] { return Visible<TLoginWindow>("LoginWindow") != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(Visible<TLoginWindow>("LoginWindow")->StatusLabel->text(),
              QStringLiteral("Sarvelion invalid login"));
    ASSERT_TRUE(PumpUntil([] { return !myclass->BrokerConnected; }));
    Click(Form60->RiseButton);
    EXPECT_EQ(Form60->OrderRefusalLabel->text(),
              QStringLiteral("Order not sent: the Sarvelion service refused the login"));
    EXPECT_TRUE(Delivered().empty()) << ::testing::PrintToString(Delivered());
    service_->SetRefusingLogins(false);
    LogInThroughTheLoginWindow();
  }

  // A first start with a Quotex account, then a Deriv account added, the Deriv panel priced with a
  // stake typed; quotexAccount is the Quotex account's id.
  void StartOnQuotexThenDeriv(std::string& quotexAccount) {
    StartReadyForAQuotexOrder(QStringLiteral("10"));
    if (HasFatalFailure()) return;
    quotexAccount = myclass->BrokerAccountId.Get();
    AddDerivAccount("good-token");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }));
    TypeInto(Form60->RiseFallPanel->Edit1, QStringLiteral("10"));
    ASSERT_TRUE(PumpUntil(
        [] {
          return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $") &&
                 !Form60->RiseFallPanel->Edit2->text().isEmpty();
        },
        std::chrono::seconds(15)));
  }
  // Buys Up once the panel is priced; id is the new order's, once History holds it.
  static void BuyUpAndSettle(std::string& id) {
    ASSERT_TRUE(PumpUntil(
        [] { return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $"); },
        std::chrono::seconds(15)))
        << Form60->RiseLabel->text().toStdString();
    const int before = OrderViewModel->GetOrderCount();
    Click(Form60->RiseButton);
    ASSERT_TRUE(
        PumpUntil([&] { return OrderViewModel->GetOrderCount() > before; }, std::chrono::seconds(10)));
    id = OrderViewModel->GetOrder(OrderViewModel->GetOrderCount() - 1).OrderId;
    ASSERT_TRUE(
        PumpUntil([&] { return OrderViewModelHistory->Get(id).Found && !OrderViewModel->Get(id).Found; },
                  std::chrono::milliseconds(kSettleMs + 15000)));
  }

  // Every reply the service held back has come, and what it started has had time to act.
  static void AfterTheLastReply() {
    EXPECT_TRUE(PumpUntil([] { return service_->DelayedRepliesWaiting() == 0; }, std::chrono::seconds(30)));
    PumpFor(std::chrono::seconds(2));
  }
  // The number of closed reports the service kept for that order.
  static long ClosedCount(const std::string& orderId) {
    const auto delivered = Delivered();
    return std::count(delivered.begin(), delivered.end(), "closed " + orderId);
  }

  // Three Deriv orders reported open, then settled while the service is away (and the disk full,
  // with diskFull); the service comes back answering its open-order lists 1.5 s late.
  void OrdersSettleWhileTheServiceIsAway(bool diskFull) {
    StartOnDerivWithAStake();
    if (HasFatalFailure()) return;
    outbox::SetFullDiskForTests(diskFull);
    struct Restore {
      ~Restore() { outbox::SetFullDiskForTests(false); }
    } restore;
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(PumpUntil(
          [] { return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $"); },
          std::chrono::seconds(15)));
      // A press while the last buy still waits for the broker places nothing; the trader presses again.
      const std::string stillWaiting = "Order not sent: the last Up order is still waiting for the broker";
      int refused = CountLogged(stillWaiting);
      Click(Form60->RiseButton);
      ASSERT_TRUE(PumpUntil(
          [&] {
            if (OrderViewModel->GetOrderCount() == i + 1) return true;
            if (CountLogged(stillWaiting) > refused) {
              refused = CountLogged(stillWaiting);
              Click(Form60->RiseButton);
            }
            return false;
          },
          std::chrono::seconds(10)));
      ids.push_back(OrderViewModel->GetOrder(i).OrderId);
      ASSERT_TRUE(PumpUntil([&] { return ReportsOf("addopenorder", ids.back()).size() == 1; }));
    }
    ServiceDown();
    ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 0; },
                          std::chrono::milliseconds(kSettleMs + 15000)));
    outbox::SetFullDiskForTests(false);
    service_->SetReplyDelays({{"getopenorder", 1500}});
    service_->SetDown(false);
    ServiceAcceptsAndReceivesEachReportOnce(ids);
  }

  // The service accepts again; within 30 s it holds each order's open and closed report once, in
  // that order, and after a further while still nothing twice.
  void ServiceAcceptsAndReceivesEachReportOnce(const std::vector<std::string>& orderIds) {
    service_->SetRefusingLogins(false);
    std::vector<std::string> expected;
    for (const auto& id : orderIds) expected.push_back("open " + id);
    const auto complete = [&] {
      const auto delivered = Delivered();
      for (const auto& id : orderIds)
        if (std::count(delivered.begin(), delivered.end(), "closed " + id) == 0) return false;
      return true;
    };
    ASSERT_TRUE(PumpUntil(complete, std::chrono::seconds(30))) << ::testing::PrintToString(Delivered());
    AfterTheLastReply();
    const auto delivered = Delivered();
    for (const auto& id : orderIds) {
      const auto open = std::find(delivered.begin(), delivered.end(), "open " + id);
      const auto closed = std::find(delivered.begin(), delivered.end(), "closed " + id);
      EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "open " + id), 1) << id;
      EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "closed " + id), 1) << id;
      EXPECT_LT(open, closed) << "the closed report of " << id << " came before its open report";
      // Orders and History agree with the service: the order is closed, with the figures it kept.
      EXPECT_FALSE(OrderViewModel->Get(id).Found) << id;
      const OrdersListView history = OrderViewModelHistory->Get(id);
      ASSERT_TRUE(history.Found) << id;
      EXPECT_EQ(KeptClosed(id).value("Profit", 0.0), history.Profit) << id;
    }
  }
};

TEST_F(ServiceOutageEndToEnd, DerivReportsMadeWhileTheServiceIsAwayReachItOnceInOrder) {
  StartOnDerivWithAStake();
  if (HasFatalFailure()) return;
  std::string whileDown;
  ServiceDown();
  BuyUpAndSettle(whileDown);
  ServiceBackRefusingTheLoginUntilTheTraderLogsIn();
  ServiceAcceptsAndReceivesEachReportOnce({whileDown});
}

// Three orders open while the service is there (it lists them as open from then on) and settle
// while it is away, with the disk full or not. At the login the outbox upload sends their closed
// reports, and the open-order list that login asks for, answered a moment later, still names them.
TEST_F(ServiceOutageEndToEnd, OrdersThatSettleWhileTheServiceIsAwayAreReportedClosedOnce) {
  OrdersSettleWhileTheServiceIsAway(false);
}

TEST_F(ServiceOutageEndToEnd, OrdersThatSettleWhileTheServiceAndTheDiskAreAwayAreReportedClosedOnce) {
  OrdersSettleWhileTheServiceIsAway(true);
}

// With the disk full as well, the reports are held in memory and still reach the service once.
TEST_F(ServiceOutageEndToEnd, DerivReportsTheDiskWouldNotTakeReachTheServiceOnceItIsBack) {
  StartOnDerivWithAStake();
  if (HasFatalFailure()) return;
  ServiceDown();
  outbox::SetFullDiskForTests(true);
  struct Restore {
    ~Restore() { outbox::SetFullDiskForTests(false); }
  } restore;
  std::string id;
  BuyUpAndSettle(id);
  ASSERT_TRUE(PumpUntil(
      [&] { return CountLogged("Failed to store local order " + id + ": database or disk is full") == 2; }));
  outbox::SetFullDiskForTests(false);
  service_->SetDown(false);
  ServiceAcceptsAndReceivesEachReportOnce({id});
}

// A Deriv order that settles while a Quotex account is active: back on Deriv, the service still
// lists it as open (the switch and the Deriv sign-in each ask), the terminal finds it settled at
// the broker and reports it closed, once.
TEST_F(ServiceOutageEndToEnd, ADerivOrderThatSettledWhileQuotexWasActiveIsReportedClosedOnce) {
  std::string quotexAccount;
  StartOnQuotexThenDeriv(quotexAccount);
  if (HasFatalFailure()) return;
  Click(Form60->RiseButton);
  QElapsedTimer sinceBuy;
  sinceBuy.start();
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(10)));
  const std::string id = OrderViewModel->GetOrder(0).OrderId;
  ASSERT_TRUE(PumpUntil([&] { return ReportsOf("addopenorder", id).size() == 1; }));

  LoginOn(quotexAccount);
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerConnected && myclass->BrokerType.Get() == "Quotex"; },
                        std::chrono::seconds(30)));
  // The broker settles the contract kSettleMs after its buy, while Quotex is the active account.
  ASSERT_TRUE(PumpUntil([&] { return sinceBuy.elapsed() > kSettleMs + 500; }));
  ASSERT_TRUE(ReportsOf("addhistoryorder", id).empty());

  // The service answers its lists a moment late: the list asked at the switch comes after the
  // Deriv session is up, the Deriv sign-in's after that.
  service_->SetReplyDelays({{"getopenorder", 1500}});
  const std::size_t listsBefore = service_->SocketMessages("getopenorder").size();
  LoginOn("VRTC1234567");
  ASSERT_TRUE(PumpUntil([&] { return OrderViewModelHistory->Get(id).Found && ClosedCount(id) >= 1; },
                        std::chrono::seconds(30)))
      << ::testing::PrintToString(Delivered());
  ASSERT_TRUE(PumpUntil([&] { return service_->SocketMessages("getopenorder").size() >= listsBefore + 2; },
                        std::chrono::seconds(30)));
  AfterTheLastReply();
  EXPECT_EQ(ClosedCount(id), 1) << ::testing::PrintToString(Delivered());
  EXPECT_FALSE(OrderViewModel->Get(id).Found);
}

TEST_F(ServiceOutageEndToEnd, QuotexReportsMadeWhileTheServiceIsAwayReachItOnceInOrder) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;
  // Buys Up; the broker closes it at once and sends its closed-order list.
  const auto buyAndClose = [](std::string& id) {
    ASSERT_TRUE(PumpUntil([] { return Form60->RiseButton->isEnabled(); }, std::chrono::seconds(10)));
    Click(Form60->RiseButton);
    ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(15)));
    id = OrderViewModel->GetOrder(0).OrderId;
    ASSERT_EQ(quotex_->CloseOrders().size(), 1u);
    ASSERT_TRUE(PumpUntil(
        [&] { return OrderViewModelHistory->Get(id).Found && OrderViewModel->GetOrderCount() == 0; },
        std::chrono::seconds(15)));
  };

  std::string whileDown;
  ServiceDown();
  buyAndClose(whileDown);
  ServiceBackRefusingTheLoginUntilTheTraderLogsIn();
  ServiceAcceptsAndReceivesEachReportOnce({whileDown});
}

// The service answers each open report this late (less than its 10-s reply time-out).
constexpr int kSlowServiceMs = 6000;

TEST_F(ServiceOutageEndToEnd, ADerivOrderShowsOpenWhileTheSlowServiceHasNotAnsweredItsReport) {
  StartOnDerivWithAStake();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil(
      [] { return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $"); },
      std::chrono::seconds(15)));
  service_->SetReplyDelays({{"addopenorder", kSlowServiceMs}});

  Click(Form60->RiseButton);
  // The order is in the grid while the service still sits on its report: nothing waited for it.
  ASSERT_TRUE(
      PumpUntil([] { return OrderViewModel->GetOrderCount() == 1 && service_->DelayedRepliesWaiting() == 1; },
                std::chrono::seconds(kSlowServiceMs / 1000 + 5)))
      << "the order showed only once the service had answered";
  const std::string id = OrderViewModel->GetOrder(0).OrderId;

  // It settles (3 s) before the service answers; the closed report follows the open one, once,
  // with the broker's closing figures.
  ASSERT_TRUE(PumpUntil([&] { return !Delivered().empty() && Delivered().back() == "closed " + id; },
                        std::chrono::seconds(kSlowServiceMs / 1000 + kSettleMs / 1000 + 15)))
      << ::testing::PrintToString(Delivered());
  PumpFor(std::chrono::seconds(1));
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"open " + id, "closed " + id}));
  const OrdersListView history = OrderViewModelHistory->Get(id);
  ASSERT_TRUE(history.Found);
  EXPECT_FALSE(OrderViewModel->Get(id).Found);
  EXPECT_NE(KeptClosed(id).value("ClosePrice", 0.0), 0.0);
  EXPECT_EQ(KeptClosed(id).value("Profit", 0.0), history.Profit);
  EXPECT_FALSE(Logged("AddOpenOrder timed out. Check your internet connection"));
  EXPECT_FALSE(Logged("SendOrder request timed out"));
}

TEST_F(ServiceOutageEndToEnd, AQuotexOrderOpensAndTicksGoOnWhileTheSlowServiceHasNotAnsweredItsReport) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseButton->isEnabled(); }, std::chrono::seconds(10)));
  service_->SetReplyDelays({{"addopenorder", kSlowServiceMs}});
  // The order request waits 2.5 s for the broker, well under the service's delay.
  quotex::SetWaitDivisorForTests(4);
  struct Restore {
    ~Restore() { quotex::SetWaitDivisorForTests(1); }
  } restore;

  Click(Form60->RiseButton);
  ASSERT_TRUE(
      PumpUntil([] { return OrderViewModel->GetOrderCount() == 1 && service_->DelayedRepliesWaiting() == 1; },
                std::chrono::seconds(kSlowServiceMs / 1000 + 5)));
  const std::string id = OrderViewModel->GetOrder(0).OrderId;
  // The price keeps moving while the report is unanswered.
  QString price = Form60->PriceLabel->text();
  int changes = 0;
  EXPECT_TRUE(PumpUntil(
      [&] {
        if (Form60->PriceLabel->text() != price) {
          price = Form60->PriceLabel->text();
          ++changes;
        }
        return changes >= 3 && service_->DelayedRepliesWaiting() == 1;
      },
      std::chrono::seconds(3)))
      << "the price moved " << changes << " times while the service sat on the report";
  // Closed by the broker before the service answers: both reports once, the open one first.
  ASSERT_EQ(quotex_->CloseOrders().size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return !Delivered().empty() && Delivered().back() == "closed " + id; },
                        std::chrono::seconds(kSlowServiceMs / 1000 + 15)))
      << ::testing::PrintToString(Delivered());
  PumpFor(std::chrono::seconds(1));
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"open " + id, "closed " + id}));
  EXPECT_FALSE(Logged("SendOrder request timed out"));
  EXPECT_FALSE(Logged("AddOpenOrder timed out. Check your internet connection"));
}

// A service that answers everything 9 s late: the open-order lists of the closed-order lists
// that came while the order was open still name it when they arrive, after its closed report.
TEST_F(ServiceOutageEndToEnd, AQuotexOrderIsReportedClosedOnceByAServiceAnsweringNineSecondsLate) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseButton->isEnabled(); }, std::chrono::seconds(10)));
  constexpr int kLate = 9000;
  service_->SetReplyDelays({{"addopenorder", kLate},
                            {"getopenorder", kLate},
                            {"gethistoryorder", kLate},
                            {"getallcopyorders", kLate}});
  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(15)));
  const std::string id = OrderViewModel->GetOrder(0).OrderId;
  ASSERT_TRUE(PumpUntil([&] { return ReportsOf("addopenorder", id).size() == 1; }));
  // The broker closes it once the service has answered its open report; the closed-order list
  // starts an order synchronisation whose open-order list may leave before the closed report.
  ASSERT_TRUE(PumpUntil([] { return service_->DelayedRepliesWaiting() == 0; }, std::chrono::seconds(20)));
  ASSERT_EQ(quotex_->CloseOrders().size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return ClosedCount(id) == 1; }, std::chrono::seconds(kLate / 1000 + 20)))
      << ::testing::PrintToString(Delivered());
  AfterTheLastReply();
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"open " + id, "closed " + id}));
  EXPECT_TRUE(OrderViewModelHistory->Get(id).Found);
  EXPECT_FALSE(OrderViewModel->Get(id).Found);
}

// A Deriv order opens while the service is away and the trader switches to the Quotex account
// before it settles. The service comes back while Quotex is active: the Deriv order's open report
// goes at once, under its own account (the service login is the user's, every report names its
// account). Back on Deriv, the order is found settled and reported closed once, under its account,
// and History shows it; Quotex's lists never showed it.
TEST_F(ServiceOutageEndToEnd, AnOrderThatSettlesAfterASwitchIsReportedUnderItsOwnAccountOnce) {
  std::string quotexAccount;
  StartOnQuotexThenDeriv(quotexAccount);
  if (HasFatalFailure()) return;
  const std::string derivAccount = myclass->BrokerAccountId.Get();
  ServiceDown();
  Click(Form60->RiseButton);
  QElapsedTimer sinceBuy;
  sinceBuy.start();
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(10)));
  const std::string id = OrderViewModel->GetOrder(0).OrderId;

  LoginOn(quotexAccount);
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerConnected && myclass->BrokerType.Get() == "Quotex"; },
                        std::chrono::seconds(30)));
  // The broker settles the contract while Quotex is the active account.
  ASSERT_TRUE(PumpUntil([&] { return sinceBuy.elapsed() > kSettleMs + 500; }));
  service_->SetDown(false);
  ASSERT_TRUE(PumpUntil([&] { return ReportsOf("addopenorder", id).size() == 1; }, std::chrono::seconds(30)))
      << "the open report waited for its account to be active again";
  EXPECT_EQ(Record(ReportsOf("addopenorder", id)[0]).value("BrokerAccountId", ""), derivAccount);
  EXPECT_FALSE(OrderViewModel->Get(id).Found);
  EXPECT_FALSE(OrderViewModelHistory->Get(id).Found);

  LoginOn(derivAccount);
  ASSERT_TRUE(PumpUntil([&] { return OrderViewModelHistory->Get(id).Found && ClosedCount(id) >= 1; },
                        std::chrono::seconds(30)))
      << ::testing::PrintToString(Delivered());
  AfterTheLastReply();
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"open " + id, "closed " + id}));
  EXPECT_EQ(KeptClosed(id).value("BrokerAccountId", ""), derivAccount);
  EXPECT_EQ(KeptClosed(id).value("Profit", 0.0), OrderViewModelHistory->Get(id).Profit);
  EXPECT_FALSE(OrderViewModel->Get(id).Found);
}

// The service's link dies under a closed report: the frame reached the socket, the service never
// kept it, and its open-order list still names the order. The report goes exactly once more on the
// next login, and no more.
TEST_F(ServiceOutageEndToEnd, AClosedReportTheLinkDiedUnderGoesOnceMoreAfterTheReconnect) {
  StartOnDerivWithAStake();
  if (HasFatalFailure()) return;
  service_->CutOn({{"addhistoryorder", 1}});
  std::string id;
  BuyUpAndSettle(id);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(
      PumpUntil([&] { return ReportsOf("addhistoryorder", id).size() == 2; }, std::chrono::seconds(40)))
      << ::testing::PrintToString(Delivered());
  AfterTheLastReply();
  EXPECT_EQ(ReportsOf("addhistoryorder", id).size(), 2u) << "the cut report and exactly one more";
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"open " + id, "closed " + id}));
  EXPECT_TRUE(OrderViewModelHistory->Get(id).Found);
}

// Orders still open when the program ended, their open reports in the outbox, settle while it is
// down. The first start after it sends the open reports (the service answers each a second late)
// and asks for the open-order list only behind them, so the list names every order and each is
// found settled and reported closed at that start.
TEST_F(ServiceOutageEndToEnd, OrdersOpenAtTheEndAreReportedClosedAtTheFirstStartAfterIt) {
  StartOnDerivWithAStake();
  if (HasFatalFailure()) return;
  ServiceDown();
  std::vector<std::string> ids;
  QElapsedTimer sinceLastBuy;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PumpUntil(
        [] { return Form60->RiseButton->isEnabled() && Form60->RiseLabel->text().startsWith("Payout $"); },
        std::chrono::seconds(15)));
    // A press while the last order's answer is still being taken in places nothing: pressed again.
    ASSERT_TRUE(PumpUntil(
        [&] {
          if (OrderViewModel->GetOrderCount() == i + 1) return true;
          Click(Form60->RiseButton);
          return PumpUntil([&] { return OrderViewModel->GetOrderCount() == i + 1; }, std::chrono::seconds(2));
        },
        std::chrono::seconds(20)));
    ids.push_back(OrderViewModel->GetOrder(i).OrderId);
    sinceLastBuy.start();
  }
  StopTerminal();
  // The broker settles both while the program is not running.
  ASSERT_TRUE(PumpUntil([&] { return sinceLastBuy.elapsed() > kSettleMs + 500; }));
  service_->SetReplyDelays({{"addopenorder", 1000}});
  service_->SetDown(false);
  StartTerminal();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return std::all_of(ids.begin(), ids.end(),
                           [](const std::string& id) { return ClosedCount(id) >= 1; });
      },
      std::chrono::seconds(40)))
      << ::testing::PrintToString(Delivered());
  AfterTheLastReply();
  const auto delivered = Delivered();
  for (const auto& id : ids) {
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "open " + id), 1) << id;
    EXPECT_EQ(ClosedCount(id), 1) << id;
    EXPECT_LT(std::find(delivered.begin(), delivered.end(), "open " + id),
              std::find(delivered.begin(), delivered.end(), "closed " + id))
        << id;
    EXPECT_TRUE(OrderViewModelHistory->Get(id).Found) << id;
  }
}

}  // namespace
}  // namespace testsupport
