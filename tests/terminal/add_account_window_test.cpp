// Adding broker accounts through the window: a Deriv token checked by the fake Deriv, a Quotex
// sign-in with a PIN checked by the fake Quotex, both registered with the fake service; refusals
// leave every stored account and the active one as they were.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>

#include "startup_fixture.h"
#include "terminal/add_account_window.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/pin_box.h"
#include "ui/dispatch.h"

namespace testsupport {
namespace {

class AddAccountTest : public StartupWithQuotexTest {
 protected:
  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    // The add road alone: the supervisor's rounds stay out of the way.
    supervisor_.Paused = true;
    Build();
    StoreLogin("user@example.com", "service-secret");
  }

  // Starts with the account active, opens the add-account window with "Add" and returns it.
  TForm65& OpenWithActive(const StoredAccount& active) {
    StoreAccount(active, "user@example.com");
    ShowAndSettle();
    window_->AddAccountButton->click();
    TForm65* add = ShownAddWindow();
    EXPECT_NE(add, nullptr);
    EXPECT_EQ(add->S->currentWidget(), add->QuotexTab);
    return *add;
  }

  // The add-account window that is showing now, followed until it is deleted.
  TForm65* ShownAddWindow() {
    add_ = Shown<TForm65>("Form65");
    return add_;
  }

  // Clicks the button as the trader does, through the window's event path.
  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Types into the edit from the keyboard.
  static void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text));
  }

  // Types the Quotex sign-in of trader@example.com with password and clicks its Login.
  static void LoginQuotex(TForm65& add, const char* password) {
    Type(add.QuotexEmailEdit, "trader@example.com");
    Type(add.QuotexPasswordEdit, password);
    Click(add.Button2);
  }

  // Waits until the add in the last shown window ended, added (the window gone; one opened by "Add"
  // is deleted when it closes, maybe before this is called) or not (the Login buttons back), and
  // returns whether the window closed.
  bool AddedAndClosed() const {
    const QPointer<TForm65> window = add_;
    auto closed = [window] { return !window || !window->isVisible(); };
    PumpUntil([window, closed] { return closed() || window->Button2->isEnabled(); },
              std::chrono::seconds(30));
    return closed();
  }

  // Waits until the add ended with the window showing a reason, and returns it.
  std::string ShownReason() const {
    const QPointer<TForm65> window = add_;
    const bool ended = PumpUntil(
        [window] {
          return !window || !window->isVisible() ||
                 (window->Button2->isEnabled() && !window->StatusLabel->text().isEmpty() &&
                  !window->StatusLabel->text().startsWith(QStringLiteral("Checking")));
        },
        std::chrono::seconds(30));
    if (!window || !window->isVisible()) return "(the window closed)";
    return ended ? window->StatusLabel->text().toStdString() : std::string("(the add did not end)");
  }

  QPointer<TForm65> add_;
};

// The PIN box that is open now, if any.
TForm75* OpenPinBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = dynamic_cast<TForm75*>(w); box && box->isVisible()) return box;
  return nullptr;
}

TEST_F(AddAccountTest, WithoutTheServiceSocketNothingChanges) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
  // No accepted service login either (the start's account query logs in on its own task: it is
  // let end first). With one, the add would wait for the socket instead.
  PumpUntil([] { return client->LoggedIn.load(); }, std::chrono::seconds(10));
  client->LoggedIn = false;
  add.S->setCurrentWidget(add.DerivTab);
  add.Edit1->setText(QStringLiteral("good-token"));
  add.Button1->click();
  EXPECT_TRUE(Logged("Please login Sarvelion account"));
  EXPECT_TRUE(add.isVisible());
  EXPECT_FALSE(Logged("Adding new account"));
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(StoredAccounts().size(), 1u);
}

TEST_F(AddAccountTest, ADerivTokenIsCheckedRegisteredStoredAndActivated) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
  ASSERT_TRUE(ConnectService());
  add.S->setCurrentWidget(add.DerivTab);
  add.Edit1->setText(QStringLiteral("good-token"));
  add.Button1->click();
  // The window waits for the broker's answer; the token does not stay in it.
  EXPECT_TRUE(add.Edit1->text().isEmpty());
  EXPECT_FALSE(add.Button1->isEnabled());
  ASSERT_TRUE(PumpUntil([] { return Logged("Account added successfully"); }, std::chrono::seconds(20)));
  ASSERT_TRUE(AddedAndClosed());
  // The main window follows the new account's broker once it is the active one.
  ASSERT_TRUE(PumpUntil([this] { return window_->RiseFallPanel->isVisibleTo(window_.get()); }));
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  EXPECT_TRUE(myclass->BrokerAccountFound);

  const auto bodies = RestBodies("api/brelvoint/AddNewBrokerAccount1");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].dump(),
            nlohmann::json::parse(R"({"accountType":"Demo","accountEmail":"trader@example.com",
      "accountId":"VRTC1234567","brokerAccountType":"None","broker":"Binary","currency":"USD"})")
                .dump());
  const auto rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].active);
  EXPECT_EQ(rows[1].accountId, "VRTC1234567");
  EXPECT_EQ(rows[1].token, "good-token");
  EXPECT_EQ(rows[1].accountType, "Demo");
  EXPECT_TRUE(rows[1].active);
  EXPECT_EQ(myclass->BrokerToken.Get(), "good-token");
  EXPECT_EQ(window_->ListView1->count(), 2);
  // The new account's feed opens at once, without waiting for the (paused) supervisor.
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));
}

TEST_F(AddAccountTest, ARefusedTokenLeavesTheActiveQuotexSessionAsItWasAndSaysWhy) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
  ASSERT_TRUE(ConnectService());
  // The Quotex session is up, as its closed-order list leaves it.
  myclass->BrokerConnected = true;
  myclass->SessionToken = std::string("qx-session-7f3a");
  window_->ConnectionLabel->setText(QStringLiteral("Connected"));
  window_->CaptionLabel()->setText(QStringLiteral("31415926"));
  QTest::mouseClick(add.S->tabBar(), Qt::LeftButton, {}, add.S->tabBar()->tabRect(0).center());
  ASSERT_EQ(add.S->currentWidget(), add.DerivTab);
  Type(add.Edit1, "bad-token");
  Click(add.Button1);

  // The window stays open and says why; the token is cleared.
  ASSERT_EQ(ShownReason(), "Deriv refused the token: The token is invalid.");
  SaveScreen("add_account_refused_deriv.png");
  EXPECT_TRUE(add.isVisible());
  EXPECT_TRUE(add.Edit1->text().isEmpty());
  EXPECT_EQ(CountLogged("Failed to add account. Please try again"), 1);
  // The active account's session, flags and labels are as they were.
  EXPECT_TRUE(myclass->BrokerConnected);
  EXPECT_TRUE(myclass->BrokerAccountFound);
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
  EXPECT_EQ(myclass->SessionToken.Get(), "qx-session-7f3a");
  EXPECT_EQ(window_->ConnectionLabel->text(), QStringLiteral("Connected"));
  EXPECT_EQ(window_->CaptionLabel()->text(), QStringLiteral("31415926"));
  EXPECT_FALSE(window_->RiseFallPanel->isVisibleTo(window_.get()));
  EXPECT_TRUE(RestBodies("api/brelvoint/AddNewBrokerAccount1").empty());
  const auto rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].active);

  // A good token typed again in the same window adds the account.
  Type(add.Edit1, "good-token");
  Click(add.Button1);
  ASSERT_TRUE(AddedAndClosed());
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));
}

TEST_F(AddAccountTest, ARefusedRegistrationStoresNothing) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
  ASSERT_TRUE(ConnectService());
  service_->Script(
      {{"rest", {{"POST api/brelvoint/AddNewBrokerAccount1", {{"status", 422}, {"body", ""}}}}}});
  add.S->setCurrentWidget(add.DerivTab);
  add.Edit1->setText(QStringLiteral("good-token"));
  add.Button1->click();
  ASSERT_EQ(ShownReason(), "The Sarvelion service did not accept the account");
  // Said once in the log as well.
  EXPECT_EQ(CountLogged("Failed to add account. Please try again"), 1);
  EXPECT_TRUE(add.isVisible());
  EXPECT_TRUE(myclass->BrokerAccountFound);
  EXPECT_EQ(StoredAccounts().size(), 1u);
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
}

TEST_F(AddAccountTest, AQuotexSignInWithAPinStoresTheDemoActiveAndTheRealInactive) {
  // Quotes and a backslash in the password are stored and sent exactly as typed.
  const std::string password = R"(se'cr"et\1)";
  quotex_->Configure({{"pin", "246810"}, {"password", password}});
  std::atomic<int> pinAsked{0};
  QuotexWindowHooks.ShowPinBox = [&pinAsked](const std::string&) {
    ++pinAsked;
    return PinBoxAnswer{true, "246810"};
  };
  TForm65& add = OpenWithActive({"VRTC1234567", "Binary", "Demo", true, "good-token"});
  ASSERT_TRUE(ConnectService());
  // The Deriv tab's token is not the Quotex account's.
  add.Edit1->setText(QStringLiteral("left-over-token"));
  add.QuotexEmailEdit->setText(QStringLiteral("trader@example.com"));
  add.QuotexPasswordEdit->setText(QString::fromStdString(password));
  add.Button2->click();
  ASSERT_TRUE(
      PumpUntil([] { return CountLogged("Account added successfully") == 2; }, std::chrono::seconds(20)));
  ASSERT_TRUE(AddedAndClosed());
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerType.Get() == "Quotex" && myclass->BrokerAccountFound; }));
  EXPECT_EQ(pinAsked, 1);
  // The new account's socket session opens at once, on the add's own sign-in (no second PIN).
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));

  const auto bodies = RestBodies("api/brelvoint/AddNewBrokerAccount1");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["accountType"], "Demo");
  EXPECT_EQ(bodies[1]["accountType"], "Real");
  EXPECT_EQ(bodies[0]["accountId"], "31415926");
  EXPECT_EQ(bodies[0]["accountPassword"], password);
  EXPECT_EQ(bodies[0]["broker"], "Quotex");

  const auto rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].active);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(rows[i].accountId, "31415926");
    EXPECT_EQ(rows[i].token, "31415926");
    EXPECT_EQ(rows[i].email, "trader@example.com");
    EXPECT_EQ(rows[i].password, password);
  }
  EXPECT_EQ(rows[1].accountType, "Demo");
  EXPECT_TRUE(rows[1].active);
  EXPECT_EQ(rows[2].accountType, "Real");
  EXPECT_FALSE(rows[2].active);
  EXPECT_EQ(myclass->BrokerPassword.Get(), password);
  EXPECT_EQ(window_->ListView1->count(), 3);

  // The same account added again replaces its rows.
  window_->AddAccountButton->click();
  TForm65* again = ShownAddWindow();
  ASSERT_NE(again, nullptr);
  again->QuotexEmailEdit->setText(QStringLiteral("trader@example.com"));
  again->QuotexPasswordEdit->setText(QString::fromStdString(password));
  again->Button2->click();
  ASSERT_TRUE(
      PumpUntil([] { return CountLogged("Account added successfully") == 4; }, std::chrono::seconds(20)));
  ASSERT_TRUE(PumpUntil([this] { return window_->ListView1->count() == 3; }));
  EXPECT_EQ(StoredAccounts().size(), 3u);
  ASSERT_TRUE(AddedAndClosed());
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));
}

TEST_F(AddAccountTest, AFailedQuotexSignInKeepsTheEarlierActiveAccountAndSaysWhy) {
  TForm65& add = OpenWithActive({"VRTC1234567", "Binary", "Demo", true, "good-token"});
  ASSERT_TRUE(ConnectService());
  myclass->BrokerConnected = true;
  LoginQuotex(add, "wrong");
  ASSERT_EQ(ShownReason(), "Invalid quotex username or password");
  SaveScreen("add_account_refused.png");
  // The e-mail stays for the next try; the password is cleared.
  EXPECT_TRUE(add.isVisible());
  EXPECT_EQ(add.QuotexEmailEdit->text(), QStringLiteral("trader@example.com"));
  EXPECT_TRUE(add.QuotexPasswordEdit->text().isEmpty());
  EXPECT_EQ(StoredAccounts().size(), 1u);
  EXPECT_TRUE(myclass->BrokerConnected);
  EXPECT_TRUE(myclass->BrokerAccountFound);
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  EXPECT_EQ(myclass->BrokerToken.Get(), "good-token");
}

TEST_F(AddAccountTest, ReturnInATabsLastFieldAddsOnceAsItsLoginButtonDoes) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
  ASSERT_TRUE(ConnectService());
  add.S->setCurrentWidget(add.DerivTab);
  Type(add.Edit1, "bad-token");
  QTest::keyClick(add.Edit1, Qt::Key_Return);
  // A second Return while the broker is asked does nothing, as the disabled button would.
  QTest::keyClick(add.Edit1, Qt::Key_Return);
  ASSERT_EQ(ShownReason(), "Deriv refused the token: The token is invalid.");
  EXPECT_EQ(CountLogged("Adding new account"), 1);

  add.S->setCurrentWidget(add.QuotexTab);
  Type(add.QuotexEmailEdit, "trader@example.com");
  Type(add.QuotexPasswordEdit, "wrong");
  QTest::keyClick(add.QuotexPasswordEdit, Qt::Key_Return);
  ASSERT_EQ(ShownReason(), "Invalid quotex username or password");
  EXPECT_EQ(CountLogged("Adding new account"), 2);
  EXPECT_EQ(StoredAccounts().size(), 1u);
}

TEST_F(AddAccountTest, AWrongPinIsSaidInThePinBoxAndTypedAgain) {
  quotex_->Configure({{"pin", "246810"}});
  // The real PIN box, answered from the keyboard: a wrong code and Return, then the right one.
  InstallPinBoxHook();
  std::vector<std::string> notices;
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&notices] {
    TForm75* box = OpenPinBox();
    if (!box || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    notices.push_back(box->NoticeLabel->isVisible() ? box->NoticeLabel->text().toStdString() : "");
    if (notices.size() == 2) SaveScreen("pin_box_refused.png");
    QTest::keyClicks(box->Edit1, notices.size() == 1 ? QStringLiteral("111111") : QStringLiteral("246810"));
    QTest::keyClick(box->Edit1, Qt::Key_Return);
  });
  typist.start(20);
  TForm65& add = OpenWithActive({"VRTC1234567", "Binary", "Demo", true, "good-token"});
  ASSERT_TRUE(ConnectService());
  LoginQuotex(add, "secret");
  ASSERT_TRUE(AddedAndClosed());
  typist.stop();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "");
  EXPECT_EQ(notices[1], "Quotex refused the PIN. Please type it again");
  EXPECT_FALSE(Logged("Invalid quotex username or password"));
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerType.Get() == "Quotex" && myclass->BrokerAccountFound; }));
  EXPECT_EQ(StoredAccounts().size(), 3u);
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));
}

TEST_F(AddAccountTest, AWrongPinThenCancelSaysTheSignInWasCancelled) {
  quotex_->Configure({{"pin", "246810"}});
  std::atomic<int> asked{0};
  QuotexWindowHooks.ShowPinBox = [&asked](const std::string&) {
    return ++asked == 1 ? PinBoxAnswer{true, "111111"} : PinBoxAnswer{false, ""};
  };
  TForm65& add = OpenWithActive({"VRTC1234567", "Binary", "Demo", true, "good-token"});
  ASSERT_TRUE(ConnectService());
  LoginQuotex(add, "secret");
  ASSERT_EQ(ShownReason(), "Quotex sign-in cancelled");
  EXPECT_EQ(asked.load(), 2);
  EXPECT_EQ(StoredAccounts().size(), 1u);
}

TEST_F(AddAccountTest, AQuotexAddAndTheSessionSignInRunOneAtATime) {
  quotex_->Configure({{"pin", "246810"}});
  // While the add waits for its PIN, the session's sign-in (as the supervisor runs it) starts; it
  // must not reach the site before the add's sign-in is over.
  std::future<std::shared_ptr<Result>> session;
  bool metOnTheSite = false;
  std::atomic<int> asked{0};
  QuotexWindowHooks.ShowPinBox = [this, &session, &metOnTheSite, &asked](const std::string&) {
    // The session's own sign-in, once it runs, is asked for the PIN as well.
    if (++asked > 1) return PinBoxAnswer{true, "246810"};
    const int pages = quotex_->State()["signInPages"].get<int>();
    clientBroker->ForgetSignIns();
    session = std::async(std::launch::async,
                         [] { return clientBroker->Authorize("trader@example.com", "secret"); });
    // The box's wait holds the add's sign-in thread; the UI thread watches the site meanwhile.
    ui::Synchronize([this, pages, &metOnTheSite] {
      metOnTheSite = PumpUntil([this, pages] { return quotex_->State()["signInPages"].get<int>() > pages; },
                               std::chrono::milliseconds(1500));
    });
    return PinBoxAnswer{true, "246810"};
  };
  TForm65& add = OpenWithActive({"VRTC1234567", "Binary", "Demo", true, "good-token"});
  ASSERT_TRUE(ConnectService());
  LoginQuotex(add, "secret");
  ASSERT_TRUE(AddedAndClosed());
  EXPECT_FALSE(metOnTheSite);
  ASSERT_TRUE(session.valid());
  ASSERT_TRUE(
      PumpUntil([&session] { return session.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::seconds(30)));
  const auto rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].accountId, "31415926");
  EXPECT_EQ(rows[1].email, "trader@example.com");
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace testsupport
