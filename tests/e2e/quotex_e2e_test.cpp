// A Quotex account through the windows: the web sign-in asks for the e-mailed PIN in the PIN box,
// the broker's instruments fill the picker, the trade panel offers expiries and payouts, and an
// Up order lives from the click to the history grid, reported to the service on both ends.
#include <QComboBox>
#include <QLabel>
#include <nlohmann/json.hpp>

#include "core/symbol_view_model.h"
#include "e2e_fixture.h"
#include "terminal/quotex_trade_panel.h"

namespace testsupport {
namespace {

using QuotexEndToEndTest = EndToEndTest;

TEST_F(QuotexEndToEndTest, AnAccountAddedWithAPinTradesAnOrderThroughItsWholeLife) {
  quotex_->Configure({{"pin", "246810"}, {"password", "secret"}});
  StartTerminal();
  LogInThroughTheLoginWindow();

  AddQuotexAccount();
  EXPECT_EQ(Form60->ListView1->count(), 2);  // its demo and real accounts
  EXPECT_TRUE(Form60->QuotexPanel->isVisible());
  EXPECT_FALSE(Form60->RiseFallPanel->isVisible());

  // The instruments, the expiries of the shown one and the payout of a stake.
  ASSERT_TRUE(PumpUntil([] { return SymbolCollection->Symbol("EURUSD").has_value(); }));
  QComboBox* expiry = Form60->QuotexPanel->ComboBox1;
  ASSERT_TRUE(PumpUntil([expiry] { return expiry->count() > 0; }));
  TypeInto(Form60->QuotexPanel->Edit1, QStringLiteral("10"));
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseLabel->text().startsWith(QStringLiteral("Payout $ ")); }))
      << Form60->RiseLabel->text().toStdString();
  EXPECT_EQ(Form60->FallLabel->text(), Form60->RiseLabel->text());

  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(10)));
  const nlohmann::json request = quotex_->NextJson("SOCKET orders/open ");
  ASSERT_TRUE(request.is_array()) << request.dump();
  EXPECT_EQ(request[0]["action"], "call");
  EXPECT_EQ(request[0]["amount"], 10);
  const OrdersListView open = OrderViewModel->GetOrder(0);
  ASSERT_TRUE(service_->WaitForSocketMessages("addopenorder", 1));
  EXPECT_NE(service_->SocketMessages("addopenorder")[0].dump().find(open.OrderId), std::string::npos);

  const nlohmann::json closed = quotex_->CloseOrders();
  ASSERT_EQ(closed.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] {
    return OrderViewModelHistory->Get(open.OrderId).Found && OrderViewModel->GetOrderCount() == 0;
  }));
  EXPECT_EQ(OrderViewModelHistory->Get(open.OrderId).Profit, closed[0]["profit"].get<double>());
  ASSERT_TRUE(service_->WaitForSocketMessages("addhistoryorder", 1));
  EXPECT_NE(service_->SocketMessages("addhistoryorder")[0].dump().find(open.OrderId), std::string::npos);
}

// The service drops while an order opens: its report waits in the outbox and goes out once,
// with the order synchronisation that follows the broker's next closed-order list.
TEST_F(QuotexEndToEndTest, AReportMadeWhileTheServiceIsDownIsDeliveredOnceAfterTheReconnect) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;

  service_->SetDown(true);
  ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected; }, std::chrono::seconds(10)));
  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(15)));
  const std::string orderId = OrderViewModel->GetOrder(0).OrderId;
  ASSERT_TRUE(PumpUntil([] { return Logged("AddOpenOrder failed. Check your internet connection"); }));
  EXPECT_TRUE(ReportsOf("addopenorder", orderId).empty());

  // The supervisor opens the service session again and logs in.
  const std::string loggedIn = "Sarvelion logged in successfully account id: user@example.com";
  const int logins = CountLogged(loggedIn);
  service_->SetDown(false);
  ASSERT_TRUE(PumpUntil([&] { return CountLogged(loggedIn) > logins; }, std::chrono::seconds(30)));
  const nlohmann::json closedNow = quotex_->CloseOrders();
  EXPECT_EQ(closedNow.size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return OrderViewModelHistory->Get(orderId).Found; }));
  ASSERT_TRUE(
      PumpUntil([&] { return !ReportsOf("addopenorder", orderId).empty(); }, std::chrono::seconds(20)))
      << "the kept report never arrived";
  // A second closed-order list synchronises again and delivers nothing twice.
  quotex_->CloseOrders();
  PumpFor(std::chrono::seconds(2));
  EXPECT_EQ(ReportsOf("addopenorder", orderId).size(), 1u);
}

}  // namespace
}  // namespace testsupport
