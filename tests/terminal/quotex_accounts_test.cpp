// Two Quotex accounts of different e-mails in the real window against the fake Quotex: each one
// chosen with its "Login" button signs in with its own e-mail and authorizes the socket with its
// own session; a PIN box the trader cancels is asked again only by Login on its account.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>

#include "brokers/quotex_waits.h"
#include "startup_fixture.h"
#include "terminal/pin_box.h"
#include "terminal/supervisor.h"

namespace testsupport {
namespace {

using nlohmann::json;

class QuotexAccountsTest : public StartupWithQuotexTest {
 protected:
  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    supervisor::SetWaitDivisorForTests(10);
    quotex::SetWaitDivisorForTests(10);
    quotex_->Configure({{"accounts", json::array({{{"email", "second@example.com"},
                                                   {"password", "other"},
                                                   {"sessionToken", "qx-second"},
                                                   {"userId", "27182818"},
                                                   {"currencyCode", "USD"}}})}});
    // The fake lives for the whole suite: this test looks at what came after these.
    const json state = quotex_->State();
    authorizationsBefore_ = state["authorizations"].size();
    signedInBefore_ = state["signedIn"].size();
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"},
                 "user@example.com");
    StoreAccount({"27182818", "Quotex", "Demo", false, "27182818", "second@example.com", "other"},
                 "user@example.com");
    ShowAndSettle();
    ASSERT_EQ(window_->ListView1->count(), 2);
  }
  void TearDown() override {
    StartupWithQuotexTest::TearDown();
    quotex::SetWaitDivisorForTests(1);
    supervisor::SetWaitDivisorForTests(1);
  }

  void ClickLogin(int row) { QTest::mouseClick(AccountLoginButton(row), Qt::LeftButton); }

  // The socket authorizations the fake Quotex received in this test, once there are count of them
  // (the UI thread served meanwhile, as the sign-in and the socket hand work to it).
  json Authorizations(std::size_t count) const {
    json seen = json::array();
    PumpUntil(
        [&] {
          seen = Since(quotex_->State()["authorizations"], authorizationsBefore_);
          return seen.size() >= count;
        },
        std::chrono::seconds(30));
    return seen;
  }
  // The e-mails the site signed in during this test.
  json SignedIn() const { return Since(quotex_->State()["signedIn"], signedInBefore_); }

  static json Since(const json& all, std::size_t before) {
    return json(std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()));
  }

  std::size_t authorizationsBefore_ = 0;
  std::size_t signedInBefore_ = 0;
};

TEST_F(QuotexAccountsTest, EachAccountSignsInWithItsOwnEmailAndSession) {
  ASSERT_EQ(Authorizations(1).size(), 1u);

  ClickLogin(1);
  json seen = Authorizations(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], json({{"session", "qx-second"}, {"account", "second@example.com"}}));
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }));
  EXPECT_EQ(myclass->BrokerToken.Get(), "27182818");

  ClickLogin(0);
  seen = Authorizations(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], json({{"session", "qx-session-7f3a"}, {"account", "trader@example.com"}}));
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }));
  // The first e-mail's sign-in was kept: nothing asked the site again.
  EXPECT_EQ(SignedIn(), json({"trader@example.com", "second@example.com"}));
}

// Switching between two e-mails three times over: the site's PIN is asked for once per e-mail,
// never again for an e-mail signed in earlier.
TEST_F(QuotexAccountsTest, SwitchingBackToAnEmailSignedInEarlierAsksNoPin) {
  ASSERT_EQ(Authorizations(1).size(), 1u);
  quotex_->Configure({{"pin", "246810"}});
  std::atomic<int> asked{0};
  QuotexWindowHooks.ShowPinBox = [&asked](const std::string&) {
    ++asked;
    return PinBoxAnswer{true, "246810"};
  };
  const char* const emails[] = {"trader@example.com", "second@example.com"};
  for (std::size_t switches = 1; switches <= 6; ++switches) {
    SCOPED_TRACE(switches);
    const int row = static_cast<int>(switches % 2);
    ClickLogin(row);
    const json seen = Authorizations(switches + 1);
    ASSERT_EQ(seen.size(), switches + 1);
    EXPECT_EQ(seen.back()["account"], emails[row]);
    EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }));
  }
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(SignedIn(), json({"trader@example.com", "second@example.com"}));
}

// Answers each PIN box that opens from now on, inside the wait the sign-in holds it in, and
// counts them.
class PinBoxAnswers {
 public:
  explicit PinBoxAnswers(std::function<void(TForm75&)> answer) : answer_(std::move(answer)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = dynamic_cast<TForm75*>(w);
        if (!box || !box->isVisible() || box == answered_) continue;
        answered_ = box;
        ++shown_;
        answer_(*box);
      }
    });
    poll_.start(20);
  }
  int Shown() const { return shown_; }

 private:
  std::function<void(TForm75&)> answer_;
  QTimer poll_;
  QPointer<TForm75> answered_;
  int shown_ = 0;
};

// A PIN box cancelled with Escape ends the sign-in tries of its account: the rounds ask neither
// the site nor the trader again, and the status says why; Login on the account asks again.
TEST_F(QuotexAccountsTest, ACancelledPinIsNotAskedAgainUntilLoginOnTheAccount) {
  ASSERT_EQ(Authorizations(1).size(), 1u);
  quotex_->Configure({{"pin", "246810"}});
  {
    PinBoxAnswers cancel([](TForm75& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    ClickLogin(1);
    ASSERT_TRUE(PumpUntil([this] {
      return window_->ConnectionLabel->text() == QStringLiteral("Quotex session waits for the PIN");
    }));
    EXPECT_EQ(cancel.Shown(), 1);
    const int pages = quotex_->State()["signInPages"].get<int>();
    // Well past three sign-in periods of the supervisor (15 s at a tenth).
    PumpFor(std::chrono::milliseconds(3 * 1500 + 1000));
    EXPECT_EQ(cancel.Shown(), 1) << "the PIN box was asked again by itself";
    EXPECT_EQ(quotex_->State()["signInPages"].get<int>(), pages);
    EXPECT_FALSE(myclass->BrokerConnected);
    EXPECT_EQ(window_->ConnectionLabel->text(), QStringLiteral("Quotex session waits for the PIN"));
  }

  PinBoxAnswers type([](TForm75& box) {
    QTest::keyClicks(box.Edit1, QStringLiteral("246810"));
    QTest::mouseClick(box.Button2, Qt::LeftButton);
  });
  ClickLogin(1);
  const json seen = Authorizations(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back()["account"], "second@example.com");
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }));
  EXPECT_EQ(type.Shown(), 1);
}

}  // namespace
}  // namespace testsupport
