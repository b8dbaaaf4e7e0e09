// Choosing another account with its "Login" button: the earlier account's sessions end off the UI
// thread, and Orders and History show the chosen account's orders.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <future>

#include "core/orders_view_model.h"
#include "startup_fixture.h"
#include "ui/dispatch.h"

namespace testsupport {
namespace {

std::atomic<int> g_socketCloses{0};
std::atomic<bool> g_closedOnUiThread{false};

// Stands for the socket module's close, which may wait for its peer.
void RecordingClose() {
  if (ui::IsUiThread()) g_closedOnUiThread = true;
  ++g_socketCloses;
}

class AccountSwitchTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // The switch alone: the supervisor's rounds stay out of the way.
    supervisor_.Paused = true;
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"},
                 "user@example.com");
    StoreAccount({"VRTC1234567", "Binary", "Demo", false, "good-token"}, "user@example.com");
    ShowAndSettle();
    ASSERT_EQ(window_->ListView1->count(), 2);
  }

  void ClickLogin(int row) { QTest::mouseClick(AccountLoginButton(row), Qt::LeftButton); }

  static std::unique_ptr<OrdersListView> Order(const std::string& id) {
    auto order = std::make_unique<OrdersListView>();
    order->OrderId = id;
    return order;
  }
};

TEST_F(AccountSwitchTest, TheEarlierSessionsCloseOffTheUiThread) {
  const CloseFunc moduleClose = CloseWeb;
  CloseWeb = RecordingClose;
  g_socketCloses = 0;
  g_closedOnUiThread = false;
  myclass->BrokerConnected = true;
  ClickLogin(1);
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  const bool closed = PumpUntil([] { return g_socketCloses > 0 && !myclass->BrokerConnected; });
  CloseWeb = moduleClose;
  ASSERT_TRUE(closed);
  EXPECT_FALSE(g_closedOnUiThread);
}

TEST_F(AccountSwitchTest, OrdersAndHistoryShowTheChosenAccountsOrders) {
  OrderViewModel->Clear();
  OrderViewModelHistory->Clear();
  ASSERT_TRUE(ConnectService());
  auto login = std::async(std::launch::async, [] { return ServerCon->Authorize(); });
  ASSERT_TRUE(
      PumpUntil([&login] { return login.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::seconds(20)));
  ASSERT_TRUE(ServerCon->Authorized);
  // The Quotex account's orders are listed.
  auto open = Order("quotex-open");
  OrderViewModel->Add(open);
  auto closed = Order("quotex-closed");
  OrderViewModelHistory->Add(closed);
  service_->Script(
      {{"ws",
        {{"getopenorder",
          {{{"Type", "getopenorder"}, {"IsSuccess", true}, {"Message", R"([{"OrderId":"deriv-open"}])"}}}},
         {"gethistoryorder",
          {{{"Type", "gethistoryorder"},
            {"IsSuccess", true},
            {"Message", R"([{"OrderId":"deriv-closed"}])"}}}}}}});

  ClickLogin(1);
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "VRTC1234567");
  EXPECT_FALSE(OrderViewModelHistory->Get("quotex-closed").Found);
  EXPECT_FALSE(OrderViewModel->Get("quotex-open").Found);
  ASSERT_TRUE(PumpUntil([] {
    return OrderViewModelHistory->Get("deriv-closed").Found && OrderViewModel->Get("deriv-open").Found;
  }));
  EXPECT_EQ(OrderViewModelHistory->GetOrderCount(), 1);
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 1);
  const auto asked = service_->SocketMessages("gethistoryorder");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back()["AccountId"], "VRTC1234567");
  window_->PositionTab->setCurrentWidget(window_->TabItem6);
  SaveScreen("account_switch_history.png");

  // Login on the account that is active already changes nothing.
  ClickLogin(1);
  EXPECT_TRUE(OrderViewModelHistory->Get("deriv-closed").Found);
  OrderViewModel->Clear();
  OrderViewModelHistory->Clear();
}

}  // namespace
}  // namespace testsupport
