// The service away or slow on a trader's day, through the windows: a Deriv order and a Quotex
// order each open and settle while the service is down, then while it refuses logins. When it
// accepts again (the program still running), it has kept each open and closed report exactly
// once, the open report first, and Orders and History agree with it. A service that answers late
// holds up neither the window, the broker's order request nor the Quotex ticks.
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
  // The reports the service kept, as "open <id>" and "closed <id>", in the order it got them.
  static std::vector<std::string> Delivered() {
    std::vector<std::string> reports;
    for (const std::string& text : service_->RecordedTexts()) {
      const json message = json::parse(text);
      const std::string type = message.value("Type", "");
      if (type == "addopenorder") reports.push_back("open " + Record(message).value("OrderId", ""));
      if (type == "addhistoryorder") reports.push_back("closed " + Record(message).value("OrderId", ""));
    }
    return reports;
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
  // Brings the service back refusing logins, and waits for the terminal's refused login.
  void ServiceRefusingLogins() {
    const int refused = CountLogged("Sarvelion invalid login");
    service_->SetRefusingLogins(true);
    service_->SetDown(false);
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("Sarvelion invalid login") > refused; },
                          std::chrono::seconds(30)));
  }

  // A first start through the login window and a Deriv add, with a stake typed.
  void StartOnDerivWithAStake() {
    StartTerminal();
    LogInThroughTheLoginWindow();
    AddDerivAccount("good-token");
    ASSERT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }));
    TypeInto(Form60->RiseFallPanel->Edit1, QStringLiteral("10"));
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
    PumpFor(std::chrono::seconds(2));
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
  std::string whileDown, whileRefused;
  ServiceDown();
  BuyUpAndSettle(whileDown);
  ServiceRefusingLogins();
  BuyUpAndSettle(whileRefused);
  EXPECT_TRUE(Delivered().empty()) << ::testing::PrintToString(Delivered());
  ServiceAcceptsAndReceivesEachReportOnce({whileDown, whileRefused});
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

  std::string whileDown, whileRefused;
  ServiceDown();
  buyAndClose(whileDown);
  ServiceRefusingLogins();
  buyAndClose(whileRefused);
  EXPECT_TRUE(Delivered().empty()) << ::testing::PrintToString(Delivered());
  ServiceAcceptsAndReceivesEachReportOnce({whileDown, whileRefused});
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

}  // namespace
}  // namespace testsupport
