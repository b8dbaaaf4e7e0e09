// The broker sessions through the real window against the fake peers: choosing another account
// with its "Login" button (the earlier sessions end off the UI thread, the chosen one's opens at
// once, Orders and History show its orders), a dropped Deriv feed, Logout and the next login (also
// as another service user), a refused login from the header, a refused stored login and a login
// refused after the service accepted it, a deleted active account, a failed account query at
// start, a silent service, a connect that a close overtakes, and an exit during a supervisor round.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/fake_deriv_feed.h"
#include "brokers/net_socket_client.h"
#include "brokers/pending_requests.h"
#include "chart/chart_ex.h"
#include "core/closed_order_collection.h"
#include "core/orders_view_model.h"
#include "peers/raw_tcp_peer.h"
#include "service/service_waits.h"
#include "startup_fixture.h"
#include "tcp_relay.h"
#include "terminal/add_account_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/login_window.h"
#include "terminal/update_window.h"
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

// A request waiting on the earlier account's connection ends with the switch: the chosen
// account's start sequence does not wait behind its time-out.
TEST_F(AccountSwitchTest, TheSwitchEndsTheRequestsWaitingOnTheEarlierConnection) {
  const auto timeout = DerivCon->ReplyTimeout.load();
  DerivCon->ReplyTimeout = std::chrono::seconds(60);
  // The earlier connection takes this request and answers nothing; every other text goes out as
  // usual. The send function stays until the next window installs its own: replacing it here
  // would race a send under way on another thread.
  static std::atomic<bool> swallowed;
  swallowed = false;
  DerivCon->SendFunction = [](const BrokerSession& session, const std::string& text) {
    if (text.find("\"trading_times\"") != std::string::npos && !swallowed.exchange(true)) return true;
    return SendMessageWeb(session, text);
  };
  // The earlier Deriv connection, which the request goes on.
  const auto earlier = BrokerSession::Begin("Binary", "VRTC1234567", "Demo", 1089);
  auto asked = std::async(std::launch::async, [] { return DerivCon->TradingTimes(); });
  // Ends the waits before the futures are waited for, whatever failed.
  struct Restore {
    std::chrono::milliseconds timeout;
    std::shared_ptr<BrokerSession> earlier;
    ~Restore() {
      earlier->End();
      EndPendingBrokerRequests();
      DerivCon->ReplyTimeout = timeout;
    }
  } restore{timeout, earlier};
  ASSERT_TRUE(PumpUntil([] { return swallowed.load(); }));
  ASSERT_NE(asked.wait_for(std::chrono::milliseconds(200)), std::future_status::ready) << "still waiting";
  ClickLogin(1);
  ASSERT_TRUE(
      PumpUntil([&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::seconds(20)));
  EXPECT_EQ(asked.get()->Error, kRequestEndedAtClose);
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

// A Deriv account active and a Quotex one beside it, the stored service login, and a supervisor
// that runs (unless a test pauses it) at a fifth of the program's pauses.
class BrokerSessionTest : public StartupWithQuotexTest {
 protected:
  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    supervisor::SetWaitDivisorForTests(5);
  }
  void TearDown() override {
    StartupWithQuotexTest::TearDown();
    supervisor::SetWaitDivisorForTests(1);
    service::SetWaitDivisorForTests(1);
  }

  // Makes the window (which writes data.db), stores the login and the accounts, and shows it.
  // With anotherUser, a second service user's Quotex account is stored as well (active for them).
  void Start(bool anotherUser = false) {
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, "user@example.com");
    StoreAccount({"31415926", "Quotex", "Demo", false, "31415926", "trader@example.com", "secret"},
                 "user@example.com");
    if (anotherUser)
      StoreAccount(
          {"27182818", "Quotex", "Demo", true, "27182818", "other-trader@example.com", "other-quotex"},
          "other@example.com");
    ShowAndSettle();
  }

  // The fake Quotex knows the other user's Quotex account as well.
  static void KnowOtherQuotexAccount() {
    quotex_->Configure({{"accounts", nlohmann::json::array({{{"email", "other-trader@example.com"},
                                                             {"password", "other-quotex"},
                                                             {"sessionToken", "qx-other"},
                                                             {"userId", "27182818"},
                                                             {"currencyCode", "USD"}}})}});
  }
  // No Deriv feed is connected: none was ever made (a refused login may end the sessions before
  // the feed's first connect), or the one made is closed.
  static bool FeedClosed() {
    const auto feed = WebCon->Client();
    return !feed || !feed->Connected();
  }
  // The Deriv feed is up and the shown chart is loaded.
  static bool DerivLive() {
    return myclass->BrokerType.Get() == "Binary" && myclass->BrokerConnected && chart1 && chart1->Loaded;
  }
  QString PriceText() const { return window_->PriceLabel->text(); }
  // The price label shows a live price of the shown chart again after it was emptied.
  bool PriceComesBack() {
    return PumpUntil([this] { return !PriceText().isEmpty(); }, std::chrono::seconds(5));
  }
  void ClickMenu(QMenu* menu, const char* entry) {
    QTest::mouseClick(window_->FileMenu, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
    for (QAction* action : menu->actions())
      if (action->text() == QLatin1String(entry))
        return QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    FAIL() << "no entry " << entry;
  }
  void ClickUp() { QTest::mouseClick(window_->RiseButton, Qt::LeftButton); }
  // The subscriptions to live bars the fake Deriv received from now until none came for a while.
  static int LiveBarSubscriptions() {
    int count = 0;
    for (auto request = deriv_->NextRequest(R"({"ticks_history")", 1500); !request.is_null();
         request = deriv_->NextRequest(R"({"ticks_history")", 1500))
      if (request.value("subscribe", 0) == 1) ++count;
    return count;
  }
  // Logs in through the header's login window; returns the window.
  TLoginWindow* LogInFromHeader(const char* email, const char* password) {
    QTest::mouseClick(window_->LoginButton, Qt::LeftButton);
    auto* login = Shown<TLoginWindow>("LoginWindow");
    if (!login) return nullptr;
    login->Edit1->clear();
    login->Edit2->clear();
    QTest::keyClicks(login->Edit1, QString::fromLatin1(email));
    QTest::keyClicks(login->Edit2, QString::fromLatin1(password));
    QTest::mouseClick(login->Button1, Qt::LeftButton);
    return login;
  }
  // The requests the fake Deriv received since the last call, in order.
  static std::vector<nlohmann::json> DerivRequests() {
    std::vector<nlohmann::json> requests;
    for (auto r = deriv_->NextRequest("", 200); !r.is_null(); r = deriv_->NextRequest("", 200))
      requests.push_back(r);
    return requests;
  }
  static int CountWith(const std::vector<nlohmann::json>& requests, const char* member) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [member](const auto& r) { return r.contains(member); }));
  }
  static void AddOrders(const std::string& openId, const std::string& closedId) {
    auto open = std::make_unique<OrdersListView>();
    open->OrderId = openId;
    OrderViewModel->Add(open);
    auto closed = std::make_unique<OrdersListView>();
    closed->OrderId = closedId;
    OrderViewModelHistory->Add(closed);
  }
  static std::string DebugLog() {
    std::string all;
    for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
      all += GundraLog->Entries[i]->Message + "\n";
    return all;
  }
  // A refusal of the login in use is said and held: the login window opens with the reason and the
  // e-mail, the header offers the login, the sessions end; over rounds well past the supervisor's
  // reconnect period (25 s at a fifth), with meanwhile done at their start, no login goes out
  // again and the broker is left alone; Up says why it sends nothing. The login window, or null.
  TLoginWindow* RefusalSaidAndHeld(const std::function<void()>& meanwhile = {}) {
    if (!PumpUntil([this] { return Shown<TLoginWindow>("LoginWindow") != nullptr; },
                   std::chrono::seconds(20))) {
      ADD_FAILURE() << "no login window\n" << DebugLog();
      return nullptr;
    }
    auto* login = Shown<TLoginWindow>("LoginWindow");
    EXPECT_TRUE(login->isVisible());
    EXPECT_THAT(login->StatusLabel->text().toStdString(), ::testing::HasSubstr("invalid login"));
    EXPECT_EQ(login->Edit1->text(), QStringLiteral("user@example.com"));
    EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Login"));
    EXPECT_TRUE(PumpUntil([] { return !myclass->BrokerConnected && FeedClosed(); }));
    const auto loginsSent = [] {
      return RestBodies("api/brelvoint/LoginUser1").size() + service_->SocketMessages("authorize").size();
    };
    const std::size_t sent = loginsSent();
    DerivRequests();
    if (meanwhile) meanwhile();
    PumpFor(std::chrono::seconds(7));
    EXPECT_TRUE(FinishBackgroundTasks());
    EXPECT_EQ(loginsSent(), sent) << DebugLog();
    EXPECT_EQ(CountWith(DerivRequests(), "authorize"), 0);
    EXPECT_FALSE(myclass->BrokerConnected) << DebugLog();
    ClickUp();
    EXPECT_EQ(window_->OrderRefusalLabel->text(),
              QStringLiteral("Order not sent: the Sarvelion service refused the login"));
    return login;
  }
  static bool StoredLogin() {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kLoginSelectAll);
    query.Open();
    return !query.Eof();
  }
};

TEST_F(BrokerSessionTest, ADroppedDerivFeedSubscribesTheOpenChartAgainOnceAndTheBarsMove) {
  Start();
  ASSERT_TRUE(PumpUntil(DerivLive, std::chrono::seconds(15)));
  ASSERT_TRUE(PriceComesBack());
  for (int drop = 0; drop < 2; ++drop) {
    SCOPED_TRACE(drop);
    ASSERT_TRUE(deriv_->DropConnections());
    ASSERT_TRUE(PumpUntil([] { return !myclass->BrokerConnected; }));
    // Nothing of the dropped feed looks alive.
    EXPECT_TRUE(PumpUntil([this] { return PriceText().isEmpty(); }));
    // The supervisor connects again; the new connection asks for the chart's live bars.
    ASSERT_TRUE(PumpUntil(DerivLive, std::chrono::seconds(15)));
    EXPECT_TRUE(PriceComesBack());
    EXPECT_EQ(LiveBarSubscriptions(), 1);
  }
}

TEST_F(BrokerSessionTest, LoginOnAnotherAccountOpensItsSessionAtOnce) {
  // Only the immediate open can bring a session up: the supervisor never runs a round.
  supervisor_.Paused = true;
  Start();
  ASSERT_EQ(window_->ListView1->count(), 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QTest::mouseClick(AccountLoginButton(1), Qt::LeftButton);
    EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
    ClickUp();
    EXPECT_TRUE(Logged("Order not sent: the broker is not connected"));
    ASSERT_TRUE(PumpUntil(
        [this] {
          return myclass->BrokerConnected && window_->ConnectionLabel->text() == QStringLiteral("Connected");
        },
        std::chrono::seconds(15)));

    QTest::mouseClick(AccountLoginButton(0), Qt::LeftButton);
    EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
    EXPECT_TRUE(PriceText().isEmpty()) << "no price of the earlier broker";
    ASSERT_TRUE(PumpUntil(DerivLive, std::chrono::seconds(15)));
    EXPECT_TRUE(PriceComesBack());
  }
}

TEST_F(BrokerSessionTest, LogoutEndsEverySessionAndTheNextLoginBringsThemBack) {
  Start();
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->Authorized; }, std::chrono::seconds(15)));
  ASSERT_TRUE(PriceComesBack());

  ClickMenu(window_->PopupMenuFile, "Logout");
  ASSERT_TRUE(PumpUntil([this] {
    return !ServerCon->Connected && !myclass->BrokerConnected && FeedClosed() &&
           window_->ConnectionLabel1->text() == QStringLiteral("Disconnected");
  }));
  EXPECT_EQ(window_->ConnectionLabel->text(), QStringLiteral("Disconnected"));
  EXPECT_TRUE(PriceText().isEmpty());
  EXPECT_FALSE(StoredLogin());
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Login"));
  ClickUp();
  EXPECT_TRUE(Logged("Order not sent: logged out of Sarvelion"));
  EXPECT_EQ(window_->OrderRefusalLabel->text(), QStringLiteral("Order not sent: logged out of Sarvelion"))
      << "said under the buttons";

  QTest::mouseClick(window_->LoginButton, Qt::LeftButton);
  auto* login = Shown<TLoginWindow>("LoginWindow");
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->Edit2->text().isEmpty()) << "the password is forgotten";
  login->Edit1->setText(QStringLiteral("user@example.com"));
  QTest::keyClicks(login->Edit2, QStringLiteral("service-secret"));
  QTest::mouseClick(login->Button1, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->Connected && ServerCon->LoggedIn; },
                        std::chrono::seconds(20)));
  EXPECT_TRUE(PriceComesBack());
}

// The start's login of the stored user is answered only after the trader logged out: the header
// offers the login, not the name of the user who left.
TEST_F(BrokerSessionTest, AStartLoginAnsweredAfterLogoutPutsNoNameInTheHeader) {
  service_->SetReplyDelays({{"POST api/brelvoint/LoginUser1", 2500}});
  Start();
  ASSERT_TRUE(PumpUntil([] { return !RestBodies("api/brelvoint/LoginUser1").empty(); }));
  ASSERT_GT(service_->DelayedRepliesWaiting(), 0) << "the login was answered before the Logout";
  ClickMenu(window_->PopupMenuFile, "Logout");
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Login"));
  ASSERT_TRUE(PumpUntil([] { return service_->DelayedRepliesWaiting() == 0; }));
  // The answer's name would reach the header through a hand-over to this thread.
  EXPECT_TRUE(FinishBackgroundTasks());
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Login"));
}

TEST_F(BrokerSessionTest, AfterLogoutAnotherUserGetsOnlyTheirOwnAccountsAndTheFirstComesBackLive) {
  KnowOtherQuotexAccount();
  Start(true);
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(15)));
  EXPECT_EQ(window_->ListView1->count(), 2) << "only the first user's accounts";
  AddOrders("first-open", "first-closed");

  ClickMenu(window_->PopupMenuFile, "Logout");
  ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected && FeedClosed(); }));
  // Nothing of the user who left stays in memory or on the screen.
  EXPECT_EQ(window_->ListView1->count(), 0);
  EXPECT_TRUE(myclass->Accounts.Get().empty());
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  EXPECT_EQ(OrderViewModelHistory->GetOrderCount(), 0);
  EXPECT_FALSE(myclass->BrokerAccountFound);
  EXPECT_EQ(myclass->BrokerToken.Get(), "");
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "");
  EXPECT_EQ(myclass->Balance.load(), 0);
  EXPECT_TRUE(myclass->CopierCol.Get().empty());
  DerivRequests();
  const std::size_t accountQueriesBefore = RestBodies("api/brelvoint/GetAcc1").size();

  LogInFromHeader("other@example.com", "other-secret");
  // The other user's own account is activated as at the start, and its Quotex session opens.
  ASSERT_TRUE(PumpUntil(
      [this] {
        return myclass->BrokerConnected && myclass->BrokerType.Get() == "Quotex" &&
               window_->ConnectionLabel->text() == QStringLiteral("Connected") && ServerCon->LoggedIn;
      },
      std::chrono::seconds(20)))
      << DebugLog();
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "27182818");
  EXPECT_EQ(myclass->BrokerEmail.Get(), "other-trader@example.com");
  ASSERT_EQ(window_->ListView1->count(), 1);
  EXPECT_EQ(window_->ListView1->item(0)->text(), QStringLiteral("27182818"));
  // Several supervisor rounds later the first user's Deriv account was never signed in to, nor
  // named to the service.
  PumpFor(std::chrono::seconds(4));
  EXPECT_EQ(CountWith(DerivRequests(), "authorize"), 0);
  const auto queries = RestBodies("api/brelvoint/GetAcc1");
  for (std::size_t i = accountQueriesBefore; i < queries.size(); ++i)
    EXPECT_NE(queries[i].dump().find("27182818"), std::string::npos) << queries[i].dump();
  for (const char* type : {"getopenorder", "gethistoryorder"}) {
    const auto asked = service_->SocketMessages(type);
    ASSERT_FALSE(asked.empty()) << type;
    EXPECT_EQ(asked.back()["AccountId"], "27182818") << type;
  }
  SaveScreen("another_user.png");

  // Back as the first user: their Deriv account is live again.
  ClickMenu(window_->PopupMenuFile, "Logout");
  ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected && !myclass->BrokerConnected; }));
  LogInFromHeader("user@example.com", "service-secret");
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(20)));
  EXPECT_EQ(window_->ListView1->count(), 2);
  EXPECT_TRUE(PriceComesBack());
}

TEST_F(BrokerSessionTest, AUserWithoutAccountsGetsTheAddAccountWindowAfterLogin) {
  Start();
  ASSERT_TRUE(PumpUntil(DerivLive, std::chrono::seconds(15)));
  ClickMenu(window_->PopupMenuFile, "Logout");
  Answered().Clear();
  LogInFromHeader("new@example.com", "new-secret");
  ASSERT_TRUE(PumpUntil([] {
    const auto& shown = Answered().ModalWindows;
    return std::find(shown.begin(), shown.end(), "Form65") != shown.end();
  })) << DebugLog();
  EXPECT_FALSE(myclass->BrokerAccountFound);
  EXPECT_EQ(window_->ListView1->count(), 0);
  ClickUp();
  EXPECT_TRUE(Logged("Order not sent: no broker account is active"));
}

TEST_F(BrokerSessionTest, ARefusedHeaderLoginKeepsTheEarlierLoginWholeAndTheSameUserChangesNothing) {
  Start();
  // The feed is up once connected, before its start sequence ran; the panel has its duration
  // units once the sequence is through, and an order can go out.
  ASSERT_TRUE(PumpUntil(
      [this] {
        return DerivLive() && window_->RiseFallPanel->ComboBox1->count() > 0 &&
               window_->LoginButton->text() == "Service User";
      },
      std::chrono::seconds(15)));
  service_->Script({{"rest", {{"POST api/brelvoint/LoginUser1", {{"status", 401}, {"body", ""}}}}}});
  TLoginWindow* login = LogInFromHeader("user@example.com", "mistyped");
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(PumpUntil([login] { return login->Button1->isEnabled(); }));
  EXPECT_EQ(login->StatusLabel->text(), QStringLiteral("Sarvelion api invalid login"));
  EXPECT_TRUE(myclass->ServiceLoggedIn);
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Service User"));
  EXPECT_EQ(myclass->UserPassword.Get(), "service-secret");
  EXPECT_TRUE(StoredLogin());
  EXPECT_TRUE(DerivLive());
  QTest::keyClick(login, Qt::Key_Escape);
  DerivRequests();
  ClickUp();
  EXPECT_FALSE(Logged("Order not sent: logged out of Sarvelion"));
  EXPECT_FALSE(deriv_->NextRequest(R"({"buy")", 10000).is_null()) << "Up still buys";

  // The same user logged in again while nothing was logged out: nothing changes.
  service_->Script(
      {{"rest",
        {{"POST api/brelvoint/LoginUser1", {{"status", 200}, {"body", {{"name", "Service User"}}}}}}}});
  login = LogInFromHeader("user@example.com", "service-secret");
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(PumpUntil([login] { return !login->isVisible(); }));
  PumpFor(std::chrono::seconds(2));
  EXPECT_TRUE(DerivLive());
  EXPECT_EQ(window_->ListView1->count(), 2);
  EXPECT_EQ(CountWith(DerivRequests(), "authorize"), 0) << "the feed was not opened again";
}

TEST_F(BrokerSessionTest, AStoredLoginTheServiceRefusesAsksForTheLoginAndHoldsTheSessions) {
  service_->Script({{"rest", {{"POST api/brelvoint/LoginUser1", {{"status", 401}, {"body", ""}}}}}});
  service_->SetRefusingLogins(true);
  Start();
  TLoginWindow* login = RefusalSaidAndHeld();
  ASSERT_NE(login, nullptr);

  // The trader logs in: the sessions come back.
  service_->SetRefusingLogins(false);
  service_->Reset();
  QTest::keyClicks(login->Edit2, QStringLiteral("service-secret"));
  QTest::mouseClick(login->Button1, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(20)));
}

// The service refuses the login it accepted earlier in this run (its socket dropped, and both its
// socket and its REST API refusing the password now): the login window says why, the refused
// password goes out no more (the rounds, the update check), the sessions end and Up sends nothing.
TEST_F(BrokerSessionTest, ALoginTheServiceRefusesAfterAcceptingItIsSaidAndNotSentAgain) {
  Start();
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(15)));
  service_->Script({{"rest", {{"POST api/brelvoint/LoginUser1", {{"status", 401}, {"body", ""}}}}}});
  service_->SetRefusingLogins(true);
  service_->SetDown(true);
  service_->SetDown(false);
  TUpdateWindow1 update(window_.get());
  TLoginWindow* login = RefusalSaidAndHeld([&update] {
    update.show();
    QTest::mouseClick(update.Button1, Qt::LeftButton);
  });
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->StatusLabel->text(), QStringLiteral("Sarvelion invalid login"));
  EXPECT_EQ(CountWith(DerivRequests(), "buy"), 0);
}

TEST_F(BrokerSessionTest, DeletingTheActiveAccountEndsItsSessionAndEmptiesTheGrids) {
  Start();
  ASSERT_TRUE(PumpUntil(DerivLive, std::chrono::seconds(15)));
  AddOrders("deleted-open", "deleted-closed");
  window_->ListView1->setCurrentRow(0);
  window_->DeleteMenu->trigger();
  ASSERT_TRUE(PumpUntil([] { return !myclass->BrokerConnected && FeedClosed(); }));
  EXPECT_TRUE(PriceText().isEmpty());
  // No order of the deleted account stays where it could never close.
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);
  EXPECT_EQ(OrderViewModelHistory->GetOrderCount(), 0);
  ClickUp();
  EXPECT_TRUE(Logged("Order not sent: no broker account is active"));
  EXPECT_EQ(window_->OrderRefusalLabel->text(), QStringLiteral("Order not sent: no broker account is active"))
      << "said under the buttons";
}

TEST_F(BrokerSessionTest, AFailedAccountQueryAtStartLeavesTheTerminalOnline) {
  service_->Script(
      {{"rest", {{"POST api/brelvoint/GetAcc1", {{"status", 500}, {"body", nlohmann::json::object()}}}}}});
  Start();
  EXPECT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(15)));
}

TEST_F(BrokerSessionTest, ASilentServiceNeverHoldsTheBrokerSession) {
  // TCP accepted, never a TLS answer.
  peers::RawTcpPeer silent([](peers::RawTcpPeer& peer, int fd) { peer.ReadUntil(fd, "never sent"); });
  setenv("SARVELION_SERVICE_SOCKET_URL", silent.Url("wss", "/sarvelion").c_str(), 1);
  sys::ReloadSettings();
  Start();
  ASSERT_TRUE(PumpUntil([&silent] { return silent.Connections() > 0; }));
  // Within the service connect's own wait (10 s), the feed is up and the chart live.
  ASSERT_TRUE(PumpUntil(DerivLive, std::chrono::seconds(8)));
  EXPECT_TRUE(PriceComesBack());
  EXPECT_FALSE(ServerCon->Connected);
  supervisor_.Stop();
  CloseBrokerAndService();
}

TEST_F(BrokerSessionTest, AFeedConnectThatACloseOvertakesInstallsNothing) {
  supervisor_.Paused = true;
  HeldTcpRelay relay(deriv_->Port());
  setenv("SARVELION_DERIV_URL",
         ("wss://localhost:" + std::to_string(relay.Port()) + "/websockets/v3?app_id=1089").c_str(), 1);
  sys::ReloadSettings();
  Start();
  auto opening = std::async(std::launch::async, OpenBrokerSession);
  // The connect is in its TLS hand-shake when the session is closed.
  ASSERT_TRUE(PumpUntil([&relay] { return relay.Connections() > 0; }));
  RunOffUiThread([] {
    CloseBrokerSessions();
    return true;
  });
  relay.Release();
  ASSERT_TRUE(
      PumpUntil([&] { return opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::seconds(15)));
  opening.get();
  EXPECT_FALSE(myclass->BrokerConnected);
  EXPECT_TRUE(FeedClosed());
  EXPECT_FALSE(Logged("Connected with Deriv successfully"));
  EXPECT_FALSE(Logged("Deriv broker logged in successfully account id: VRTC1234567")) << "no start sequence";
}

TEST_F(BrokerSessionTest, TheExitDoesNotWaitForASupervisorRoundInAServiceHandshake) {
  peers::RawTcpPeer silent([](peers::RawTcpPeer& peer, int fd) { peer.ReadUntil(fd, "never sent"); });
  setenv("SARVELION_SERVICE_SOCKET_URL", silent.Url("wss", "/sarvelion").c_str(), 1);
  sys::ReloadSettings();
  // The round's wait for the service socket ends well after the exit, yet within the test.
  service::SetWaitDivisorForTests(2);
  Start();
  ASSERT_TRUE(PumpUntil([&silent] { return silent.Connections() > 0; }));
  StopSessionsAtExit();
  EXPECT_TRUE(supervisor_.StopRequested);
  EXPECT_FALSE(Logged("Sarvelion connect failed. Check your internet connection"))
      << "the exit waited for the round's service connect";
  supervisor_.Stop();
}

// One stored row as the test compares it: id, account id, type, broker and active flag.
std::vector<std::string> RowsOf(const std::string& user) {
  std::vector<std::string> rows;
  MainDatabaseSession session;
  db::Query query(session.Connection());
  query.SetSQL(statements::kAccountSelectByUser);
  query.BindText("useremail", user);
  for (query.Open(); !query.Eof(); query.Next())
    rows.push_back(std::to_string(query.FieldByName("id").AsInteger()) + " " +
                   query.FieldByName("accountid").AsString() + " " +
                   query.FieldByName("accountType").AsString() + " " +
                   query.FieldByName("broker").AsString() +
                   (query.FieldByName("isActive").AsBoolean() ? " active" : ""));
  return rows;
}

// Adds an account through the add-account window: a Deriv token, or a Quotex e-mail and password.
// Returns once the add ended (the window closed, or it says why not).
void AddThroughWindow(TForm65& add, const char* derivToken, const char* email = nullptr,
                      const char* password = nullptr) {
  QTabBar* tabs = add.S->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(derivToken ? 0 : 1).center());
  if (derivToken) {
    QTest::keyClicks(add.Edit1, QString::fromLatin1(derivToken));
    QTest::mouseClick(add.Button1, Qt::LeftButton);
  } else {
    add.QuotexEmailEdit->clear();
    QTest::keyClicks(add.QuotexEmailEdit, QString::fromLatin1(email));
    QTest::keyClicks(add.QuotexPasswordEdit, QString::fromLatin1(password));
    QTest::mouseClick(add.Button2, Qt::LeftButton);
  }
  // A window shown by the program itself is deleted once it closed.
  const QPointer<TForm65> window(&add);
  EXPECT_TRUE(PumpUntil([&window] { return !window || !window->isVisible(); }, std::chrono::seconds(20)))
      << (window ? window->StatusLabel->text().toStdString() : std::string());
}

TEST_F(BrokerSessionTest, AnotherUsersAddsActivationsAndDeletesLeaveTheFirstUsersRowsAndTheyComeBackLive) {
  KnowOtherQuotexAccount();
  Start();
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(15)));
  const std::vector<std::string> firstUsersRows = RowsOf("user@example.com");
  ASSERT_EQ(firstUsersRows.size(), 2u);

  ClickMenu(window_->PopupMenuFile, "Logout");
  ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected && !myclass->BrokerConnected; }));
  LogInFromHeader("other@example.com", "other-secret");
  // Without accounts of their own, the other user gets the add-account window.
  ASSERT_TRUE(
      PumpUntil([this] { return Shown<TForm65>("Form65") && ServerCon->LoggedIn; }, std::chrono::seconds(20)))
      << DebugLog();
  // The same Deriv account as the first user's, then a Quotex account.
  AddThroughWindow(*Shown<TForm65>("Form65"), "good-token");
  ASSERT_TRUE(PumpUntil([] { return DerivLive(); }, std::chrono::seconds(15))) << DebugLog();
  QTest::mouseClick(window_->AddAccountButton, Qt::LeftButton);
  ASSERT_FALSE(shown_.empty());
  auto* add = dynamic_cast<TForm65*>(shown_.back().data());
  ASSERT_NE(add, nullptr);
  AddThroughWindow(*add, nullptr, "other-trader@example.com", "other-quotex");
  ASSERT_TRUE(PumpUntil([this] { return window_->ListView1->count() == 3; }));
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "27182818");
  // Activates their Deriv account again, and deletes their Quotex Real account.
  for (int row = 0; row < window_->ListView1->count(); ++row)
    if (window_->ListView1->item(row)->text() == QStringLiteral("VRTC1234567")) {
      QTest::mouseClick(AccountLoginButton(row), Qt::LeftButton);
      break;
    }
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "VRTC1234567");
  for (int row = 0; row < window_->ListView1->count(); ++row)
    if (myclass->Accounts.Get()[static_cast<std::size_t>(row)].AccountType == "Real") {
      window_->ListView1->setCurrentRow(row);
      window_->DeleteMenu->trigger();
      break;
    }
  EXPECT_EQ(window_->ListView1->count(), 2);
  EXPECT_EQ(RowsOf("other@example.com").size(), 2u);
  EXPECT_EQ(RowsOf("user@example.com"), firstUsersRows);

  ClickMenu(window_->PopupMenuFile, "Logout");
  ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected && !myclass->BrokerConnected; }));
  LogInFromHeader("user@example.com", "service-secret");
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(20)))
      << DebugLog();
  EXPECT_EQ(RowsOf("user@example.com"), firstUsersRows);
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "VRTC1234567");
  EXPECT_EQ(window_->ListView1->count(), 2);
  EXPECT_TRUE(PriceComesBack());
}

// The module's close of the service socket, as slow as a peer that takes its time to answer the
// close: whatever is asked meanwhile would still go out on the socket it closes.
CloseFunc g_serviceClose = nullptr;
void SlowServiceClose() {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (g_serviceClose) g_serviceClose();
}

TEST_F(BrokerSessionTest, AHeaderLoginAsAnotherUserAsksNothingOfThemUnderTheFirstUsersLogin) {
  KnowOtherQuotexAccount();
  Start(true);
  ASSERT_TRUE(PumpUntil([] { return DerivLive() && ServerCon->LoggedIn; }, std::chrono::seconds(15)));
  g_serviceClose = ServerCon->CloseFunction;
  ServerCon->CloseFunction = SlowServiceClose;
  struct Restore {
    ~Restore() { ServerCon->CloseFunction = g_serviceClose; }
  } restore;

  LogInFromHeader("other@example.com", "other-secret");
  // The other user's account is live and its order lists were asked for.
  const auto asked = [](const nlohmann::json& entry) {
    return entry["text"].get<std::string>().find("27182818") != std::string::npos &&
           entry["login"] == "other@example.com";
  };
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (!(myclass->BrokerConnected && myclass->BrokerType.Get() == "Quotex" && ServerCon->LoggedIn))
          return false;
        const auto entries = service_->SocketTextsWithLogins();
        return std::any_of(entries.begin(), entries.end(), asked);
      },
      std::chrono::seconds(20)))
      << DebugLog();
  // Nothing naming one user's account went out on a socket logged in as the other.
  for (const auto& entry : service_->SocketTextsWithLogins()) {
    const std::string text = entry["text"].get<std::string>();
    const std::string login = entry["login"].get<std::string>();
    if (text.find("27182818") != std::string::npos) {
      EXPECT_NE(login, "user@example.com") << text;
    }
    if (text.find("VRTC1234567") != std::string::npos || text.find("31415926") != std::string::npos) {
      EXPECT_NE(login, "other@example.com") << text;
    }
  }
}

TEST_F(BrokerSessionTest, LogoutLeavesNothingOfTheAccountsCurrencyTypeBrokerClosedOrdersAndTypedEmail) {
  supervisor_.Paused = true;
  Build();
  StoreLogin("user@example.com", "service-secret");
  StoreAccount({"VRTC1234567", "Binary", "Real", true, "good-token"}, "user@example.com");
  ShowAndSettle();
  ASSERT_EQ(myclass->BrokerType.Get(), "Binary");
  ASSERT_EQ(myclass->AccountType.Get(), "Real");
  // As a Deriv account in euros sets it, and a closed Quotex order of the session.
  myclass->Currency = std::string("EUR");
  auto closed = std::make_unique<OrdersListView>();
  closed->OrderId = "closed-of-the-user-who-left";
  ClosedOrderModel->Add(std::move(closed));
  // The add-account window the program makes at start and keeps, with an e-mail typed into it.
  Form65 = new TForm65(window_.get());
  struct Reset {
    ~Reset() { Form65 = nullptr; }
  } reset;
  QTest::mouseClick(window_->AddAccountButton, Qt::LeftButton);
  QTest::keyClicks(Form65->QuotexEmailEdit, QStringLiteral("trader@example.com"));
  QTest::keyClick(Form65, Qt::Key_Escape);
  ASSERT_FALSE(Form65->isVisible());

  ClickMenu(window_->PopupMenuFile, "Logout");
  EXPECT_EQ(myclass->Currency.Get(), "USD");
  EXPECT_EQ(myclass->AccountType.Get(), "Demo");
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(myclass->BrokerAccountType.Get(), "None");
  EXPECT_TRUE(ClosedOrderModel->ToList().empty());
  EXPECT_FALSE(ClosedOrderModel->Order("closed-of-the-user-who-left"));
  QTest::mouseClick(window_->AddAccountButton, Qt::LeftButton);
  EXPECT_TRUE(Form65->QuotexEmailEdit->text().isEmpty()) << "the e-mail of the user who left";
}

TEST_F(BrokerSessionTest, AQuotexSignInThatEndsAfterLogoutBringsNothingOfItBack) {
  Build();
  StoreLogin("user@example.com", "service-secret");
  StoreAccount({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"},
               "user@example.com");
  const std::size_t signedInBefore = quotex_->State()["signedIn"].size();
  // The site answers nothing until the trader has logged out.
  quotex_->Freeze();
  struct Thaw {
    FakeQuotex* quotex;
    ~Thaw() { quotex->Wake(); }
  } thaw{quotex_};
  ShowAndSettle();
  ASSERT_TRUE(PumpUntil([] { return Logged("Logging in Quotex account id: trader@example.com"); },
                        std::chrono::seconds(15)));
  ClickMenu(window_->PopupMenuFile, "Logout");
  quotex_->Wake();
  // The sign-in went through at the site, and has ended here (it holds the sign-in lock to its end).
  ASSERT_TRUE(PumpUntil([&] { return quotex_->State()["signedIn"].size() > signedInBefore; },
                        std::chrono::seconds(20)));
  ASSERT_TRUE(PumpUntil([] {
    std::unique_lock use(QuotexSignInUse(), std::try_to_lock);
    return use.owns_lock();
  }));
  EXPECT_EQ(myclass->SessionToken.Get(), "");
  EXPECT_EQ(myclass->BrokerToken.Get(), "");
  EXPECT_EQ(clientBroker->SessionTokenFor("trader@example.com"), "");
  EXPECT_FALSE(clientBroker->LoggedIn);
  EXPECT_FALSE(myclass->BrokerConnected);
}

}  // namespace
}  // namespace testsupport
