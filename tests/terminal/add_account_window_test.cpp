// Adding broker accounts through the window: a Deriv token checked by the fake Deriv, a Quotex
// sign-in with a PIN checked by the fake Quotex, both registered with the fake service; refusals
// leave every stored account and the active one as they were.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>

#include "startup_fixture.h"
#include "terminal/add_account_window.h"
#include "terminal/deriv_trade_panel.h"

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
    auto* add = Shown<TForm65>("Form65");
    EXPECT_NE(add, nullptr);
    EXPECT_EQ(add->S->currentWidget(), add->QuotexTab);
    return *add;
  }
};

TEST_F(AddAccountTest, WithoutTheServiceSocketNothingChanges) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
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
  EXPECT_FALSE(add.isVisible());
  EXPECT_TRUE(add.Edit1->text().isEmpty());
  ASSERT_TRUE(PumpUntil([] { return Logged("Account added successfully"); }, std::chrono::seconds(20)));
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
  // The check borrowed the feed and gave it back closed, for the supervisor to open anew.
  EXPECT_FALSE(myclass->BrokerConnected);
}

TEST_F(AddAccountTest, ARefusedTokenKeepsTheEarlierActiveAccount) {
  TForm65& add =
      OpenWithActive({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"});
  ASSERT_TRUE(ConnectService());
  add.S->setCurrentWidget(add.DerivTab);
  add.Edit1->setText(QStringLiteral("bad-token"));
  add.Button1->click();
  ASSERT_TRUE(
      PumpUntil([] { return Logged("Failed to add account. Please try again"); }, std::chrono::seconds(20)));
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerAccountFound.load(); }));
  EXPECT_TRUE(RestBodies("api/brelvoint/AddNewBrokerAccount1").empty());
  const auto rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].active);
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
  EXPECT_FALSE(window_->RiseFallPanel->isVisibleTo(window_.get()));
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
  ASSERT_TRUE(
      PumpUntil([] { return Logged("Failed to add account. Please try again"); }, std::chrono::seconds(20)));
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerAccountFound.load(); }));
  EXPECT_EQ(StoredAccounts().size(), 1u);
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
}

TEST_F(AddAccountTest, AQuotexSignInWithAPinStoresTheDemoActiveAndTheRealInactive) {
  // Quotes and a backslash in the password are stored and sent exactly as typed.
  const std::string password = R"(se'cr"et\1)";
  quotex_->Configure({{"pin", "246810"}, {"password", password}});
  int pinAsked = 0;
  QuotexWindowHooks.ShowPinBox = [&pinAsked] {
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
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerType.Get() == "Quotex" && myclass->BrokerAccountFound; }));
  EXPECT_EQ(pinAsked, 1);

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
  auto* again = Shown<TForm65>("Form65");
  ASSERT_NE(again, nullptr);
  again->QuotexEmailEdit->setText(QStringLiteral("trader@example.com"));
  again->QuotexPasswordEdit->setText(QString::fromStdString(password));
  again->Button2->click();
  ASSERT_TRUE(
      PumpUntil([] { return CountLogged("Account added successfully") == 4; }, std::chrono::seconds(20)));
  ASSERT_TRUE(PumpUntil([this] { return window_->ListView1->count() == 3; }));
  EXPECT_EQ(StoredAccounts().size(), 3u);
}

TEST_F(AddAccountTest, AFailedQuotexSignInKeepsTheEarlierActiveAccount) {
  TForm65& add = OpenWithActive({"VRTC1234567", "Binary", "Demo", true, "good-token"});
  ASSERT_TRUE(ConnectService());
  add.QuotexEmailEdit->setText(QStringLiteral("trader@example.com"));
  add.QuotexPasswordEdit->setText(QStringLiteral("wrong"));
  add.Button2->click();
  ASSERT_TRUE(
      PumpUntil([] { return Logged("Failed to add account. Please try again"); }, std::chrono::seconds(20)));
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerAccountFound.load(); }));
  EXPECT_EQ(StoredAccounts().size(), 1u);
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  EXPECT_EQ(myclass->BrokerToken.Get(), "good-token");
}

}  // namespace
}  // namespace testsupport
